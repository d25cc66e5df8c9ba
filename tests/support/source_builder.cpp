/*
 * Assembles the bytes of source programs for tests, and supplies the scratch folders and
 * whole-file reads and writes that go with them. Row and carrier record builders each hold one
 * record of fixed length, and their setters return the builder so that calls can be chained. The
 * source builder appends blocks strictly in the order of the calls, each opened by its signature.
 * It does not compare blocks with one another, so the caller decides on their order and on any
 * filler between them.
 */
#include "support/source_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "records/source_blocks.h"
#include "records/source_row.h"

namespace tarvo::testing {

namespace {
// The bytes must not lie inside the output itself, because the insertion may move its storage.
void append(tarvo::Bytes &out, const uint8_t *p, size_t n) {
    out.insert(out.end(), p, p + n);
}
// Takes the length from the array type, so a signature is always appended whole.
template <size_t N>
void append(tarvo::Bytes &out, const uint8_t (&sig)[N]) {
    append(out, sig, N);
}
// Closes row runs, modules and carrier sequences alike.
const uint8_t kTrailer[] = {0x00, 0x00, 0x00, 0x00};
// Two decimal digits, one per half byte: 42 becomes 0x42.
uint8_t bcd(int v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}
}  // namespace

// The length decides which markers are set: none beyond the row marker for 44 bytes, the first
// extension for 66, both for 88. Everything else starts as zero.
RowBuilder::RowBuilder(int length) : bytes_(static_cast<size_t>(length), 0) {
    if (length != 44 && length != 66 && length != 88)
        throw std::invalid_argument("row length");
    bytes_[src::kMarker] = kRowMarker;
    if (length >= 66)
        bytes_[src::kExtensionMarker] = kFirstExtensionMarker;
    if (length == 88)
        bytes_[src::kSecondExtensionMarker] = kSecondExtensionMarker;
}

// An offset beyond the row throws, for instance when a short row is given a field of an extension
// it does not have.
RowBuilder &RowBuilder::set(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
}

RowBuilder &RowBuilder::set16(size_t offset, uint16_t value) {
    // Checks the higher of the two bytes first, since the write below goes through a plain pointer
    // and has no bounds check.
    bytes_.at(offset + 1);
    put_u16le(bytes_.data() + offset, value);
    return *this;
}

// Systems count from 1 to 3 and beds from 0 to 1. They index the table directly, so other values
// must not be passed.
RowBuilder &RowBuilder::needles(int system, int bed, uint8_t mode, uint8_t select_a,
                                uint8_t select_b) {
    static const size_t kTriples[3][2] = {{src::kSys1Bed0, src::kSys1Bed1},
                                          {src::kSys2Bed0, src::kSys2Bed1},
                                          {src::kSys3Bed0, src::kSys3Bed1}};
    size_t t = kTriples[system - 1][bed];
    set(t + src::kTripleMode, mode);
    set(t + src::kTripleSelectA, select_a);
    return set(t + src::kTripleSelectB, select_b);
}

RowBuilder &RowBuilder::lines(uint16_t bed0, uint16_t bed1) {
    set16(src::kLineBed0, bed0);
    return set16(src::kLineBed1, bed1);
}

RowBuilder &RowBuilder::steps(int bed, uint8_t bits) {
    return set(bed == 0 ? src::kStepsBed0 : src::kStepsBed1, bits);
}
RowBuilder &RowBuilder::carrier_record(uint8_t r) {
    return set(src::kCarrierRecord, r);
}
RowBuilder &RowBuilder::carrier_flags(uint8_t flags) {
    return set(src::kCarrierFlags, flags);
}
// Replaces only the module bits. The same byte carries bit 12 of the loop distance, so a call and
// a loop can be set on one row in either order.
RowBuilder &RowBuilder::module_call(uint8_t m) {
    return set(src::kModuleCall,
               static_cast<uint8_t>((bytes_[src::kModuleCall] & ~src::kModuleMask) |
                                    (m & src::kModuleMask)));
}
// The distance is split over three places and keeps 13 bits. For 0x1234 the low byte is 0x34, the
// high part 0x02, and bit 12 goes into the module call byte.
RowBuilder &RowBuilder::loop(uint8_t k, uint16_t distance) {
    set(src::kRepeatCountEntry, k);
    set(src::kDistanceLow, static_cast<uint8_t>(distance & 0xFF));
    set(src::kDistanceHigh, static_cast<uint8_t>((distance >> 8) & 0x0F));
    // Cleared first, so that a second call with a shorter distance does not keep the old bit.
    uint8_t b9 = bytes_[src::kModuleCall] & static_cast<uint8_t>(~src::kDistanceBit12);
    if (distance & 0x1000)
        b9 |= src::kDistanceBit12;
    return set(src::kModuleCall, b9);
}
RowBuilder &RowBuilder::skip() {
    return set(src::kSkipTwoRows, static_cast<uint8_t>(bytes_[src::kSkipTwoRows] | src::kSkipBit));
}

CarrierRecordBuilder::CarrierRecordBuilder(int size) : bytes_(static_cast<size_t>(size), 0) {
    if (size != 66 && size != 98)
        throw std::invalid_argument("carrier record size");
    // A record after the first one must not start with 00 (that ends the sequence), and a
    // 98-byte record announces itself by 0x30 at byte 66.
    bytes_[0] = 0x01;
    if (size == 98)
        bytes_[carrier_rec::kLongRecordMarkerOffset] = carrier_rec::kLongRecordMarker;
}

// The first carrier goes into the low half of the byte and the second into the high half: 3 and 2
// give 0x23. The low value must stay within 0 to 15, or it would spill into the other.
CarrierRecordBuilder &CarrierRecordBuilder::main_pair(int system, int lo, int hi) {
    return set(carrier_rec::main_pair(system), static_cast<uint8_t>((hi << 4) | lo));
}
CarrierRecordBuilder &CarrierRecordBuilder::slot(int system, int j, int lo, int hi) {
    return set(carrier_rec::slot_pair(system, j), static_cast<uint8_t>((hi << 4) | lo));
}
CarrierRecordBuilder &CarrierRecordBuilder::set(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
}

SourceBuilder &SourceBuilder::raw(const tarvo::Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
SourceBuilder &SourceBuilder::raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
SourceBuilder &SourceBuilder::junk(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

SourceBuilder &SourceBuilder::main_run(const std::vector<RowBuilder> &rows, bool a0_variant) {
    append(bytes_, a0_variant ? kRowRunSigA0 : kRowRunSigF0);
    bytes_.push_back(0x00);  // a body starting with 00 is the main row run
    for (const auto &r : rows)
        raw(r.bytes());
    append(bytes_, kTrailer);
    return *this;
}

// The body starts with header units of 16 bytes, and the nonzero first byte is what tells a module
// from the main run, whose body starts with 00. Three units begin with 0x10, 0x11 and 0x12.
SourceBuilder &SourceBuilder::module(const std::vector<RowBuilder> &rows, int header_units,
                                     bool a0_variant) {
    append(bytes_, a0_variant ? kRowRunSigA0 : kRowRunSigF0);
    for (int u = 0; u < header_units; ++u) {
        bytes_.push_back(static_cast<uint8_t>(0x10 + u));  // nonzero, not a row marker
        bytes_.insert(bytes_.end(), 15, 0x00);
    }
    for (const auto &r : rows)
        raw(r.bytes());
    append(bytes_, kTrailer);
    return *this;
}

// Writes 31 pairs of a tag and a value. Entry 2 lies at bytes 2 and 3, with tag 0x82. Missing
// values become 0, values after the 31st are ignored, and each should be 0 to 99 to fit two
// digits.
SourceBuilder &SourceBuilder::parameters(const std::vector<int> &values) {
    tarvo::Bytes body(kParameterBodySize, 0);
    for (int i = 1; i <= 31; ++i) {
        // From entry 20 on the tag passes 99 and its tens run into the hexadecimal digits: 100
        // becomes 0xA0 and 111 becomes 0xB1.
        body[2 * (i - 1)] = bcd(80 + i);
        int v = static_cast<size_t>(i - 1) < values.size() ? values[static_cast<size_t>(i - 1)] : 0;
        body[2 * (i - 1) + 1] = bcd(v);
    }
    return parameters_raw(body);
}

// The body is taken as it is, without a check of its length or tags, so a test can also supply an
// irregular one.
SourceBuilder &SourceBuilder::parameters_raw(const tarvo::Bytes &body) {
    append(bytes_, kParameterSig);
    return raw(body);
}

// Records stand back to back with no separator, which is why their first byte and the long-record
// marker matter.
SourceBuilder &SourceBuilder::carriers(const std::vector<CarrierRecordBuilder> &records) {
    append(bytes_, kCarrierSig);
    for (const auto &r : records)
        raw(r.bytes());
    append(bytes_, kTrailer);
    return *this;
}

// Each line is preceded by 03 03, and 03 03 01 ends the block. Lines are neither padded nor
// compared in length; two lines of 24 stitches take 55 bytes after the signature.
SourceBuilder &SourceBuilder::pattern(const std::vector<tarvo::Bytes> &lines) {
    append(bytes_, kPatternSignature);
    for (const auto &line : lines) {
        raw({0x03, 0x03});
        raw(line);
    }
    return raw({0x03, 0x03, 0x01});
}

void SourceBuilder::write(const std::string &path) const {
    write_bytes(path, bytes_);
}

uint8_t pattern_byte(int upper, int lower) {
    // Each 3-bit field is stored with its bit order reversed. Code 15 is its own flag bit; the
    // field under it is filled too, so that no stitch byte ever reads as the 03 of a line marker.
    auto field = [](int code) { return ((code & 1) << 2) | (code & 2) | ((code & 4) >> 2); };
    // Upper 1 and lower 3 reverse to 4 and 6, which gives 0x80 | 0x18 = 0x98. Codes other than 15
    // keep only their low three bits.
    int b = 0;
    if (upper == 15)
        b |= 0x02 | 0xE0;
    else
        b |= field(upper) << 5;
    if (lower == 15)
        b |= 0x01 | 0x1C;
    else
        b |= field(lower) << 2;
    return static_cast<uint8_t>(b);
}

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp on Windows: a counter and the process id name the folder; creating it fails
    // when the name is taken, and the next one is tried.
    static unsigned next = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() /
            ("kolvar-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(next++));
        std::error_code ec;
        // The result is false both for a name already taken and for an error, so either leads to
        // the next attempt, up to 1000.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
#else
    // mkdtemp replaces the six X characters in place, so the string must be writable, and it holds
    // the real folder name only after success.
    std::string templ = (std::filesystem::temp_directory_path() / "kolvar-test-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
#endif
}

TempDir::~TempDir() {
    // The form with an error code reports a failed removal through it instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

tarvo::Bytes read_bytes(const std::string &path) {
    // Binary mode keeps every byte as stored; text mode on Windows would alter line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return tarvo::Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string &path, const tarvo::Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace tarvo::testing
