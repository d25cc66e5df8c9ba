// The block level of a Tarvo source: the signatures that open its blocks, the fixed sizes of
// their parts, the parameter entries' coding, and the pattern block's markers and the coding of
// its data bytes. Rows and carrier records, the contents of the row-run and carrier blocks, are
// laid out in records/source_row.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/pattern_file.h"

namespace tarvo {

// Every block signature opens with this byte (80 00 02, then the block's own bytes).
inline constexpr uint8_t kBlockSignatureStart = 0x80;

// Row-run blocks come in two variants of their signature; a body that starts with 00 is the
// main row run, any other a module block.
inline constexpr uint8_t kMainRunOpening = 0x00;
inline constexpr uint8_t kRowRunSigF0[] = {0x80, 0x00, 0x02, 0xF0, 0x03, 0x03, 0xC0};
inline constexpr uint8_t kRowRunSigA0[] = {0x80, 0x00, 0x02, 0xA0, 0x03, 0x03, 0xC0};
inline constexpr uint8_t kParameterSig[] = {0x80, 0x00, 0x02, 0xF5, 0x03, 0x03};
inline constexpr uint8_t kCarrierSig[] = {0x80, 0x00, 0x02, 0xE8, 0x03, 0x03};
inline constexpr uint8_t kPatternSignature[] = {0x80, 0x00, 0x02, 0xE1, 0xFC, 0xE3};

// A row run and a carrier record sequence are followed by a trailer of this many bytes. The
// record sequence ends at the first record position that holds 00, where its trailer starts.
inline constexpr size_t kBlockTrailerSize = 4;
inline constexpr uint8_t kCarrierRecordsEnd = 0x00;
// A module block's header ahead of its first row is a whole number of these units.
inline constexpr size_t kModuleHeaderUnit = 16;
// Modules are numbered 1 to 31, the numbers a row's module call can hold.
inline constexpr int kMaxModules = 31;

// The parameter block's body: 31 entries of two bytes, entry i (1 to 31) at 2 (i - 1).
inline constexpr int kParameterEntries = 31;
inline constexpr size_t kParameterEntrySize = 2;
inline constexpr size_t kParameterBodySize = kParameterEntrySize * kParameterEntries;
inline constexpr size_t parameter_entry(int i) {
    return kParameterEntrySize * static_cast<size_t>(i - 1);
}
// An entry's two bytes are read as two decimal digits each (high half the tens, low half the
// units, values above 9 taken as they are); the first byte of entry i carries its own code
// 80 + i, which the value leaves out, so a well-formed entry gives its second byte's value.
inline constexpr int kParameterCodeBase = 80;
inline constexpr uint16_t decode_parameter(int i, uint8_t first, uint8_t second) {
    auto digits = [](uint8_t b) { return 10 * (b >> 4) + (b & 0x0F); };
    const int v = 100 * digits(first) + digits(second) - 100 * (kParameterCodeBase + i);
    return static_cast<uint16_t>(v);
}

// The pattern block: after its signature, lines that each open with the line marker; the line
// marker followed by 01 ends the block.
inline constexpr uint8_t kPatternLineMarker[] = {0x03, 0x03};
inline constexpr uint8_t kPatternEndMarker[] = {0x03, 0x03, 0x01};

// Each data byte of a pattern block line carries one stitch of two pixel rows: bits 7, 6, 5 (or
// the no-stitch code 15 by bit 1) for the upper row and bits 4, 3, 2 (or 15 by bit 0) for the
// lower row, each three-bit field read lowest code bit first.
struct PixelCodes {
    uint8_t upper = 0;
    uint8_t lower = 0;
};

// The two pixel codes (0 to 7, or 15) that one data byte of a block line gives.
constexpr PixelCodes pixel_codes(uint8_t b) {
    auto field = [](uint8_t high, uint8_t mid, uint8_t low) {
        return static_cast<uint8_t>(high | (mid << 1) | (low << 2));
    };
    auto bit = [b](int n) { return static_cast<uint8_t>((b >> n) & 1); };
    PixelCodes p;
    p.upper = bit(1) ? pixel::kNoStitch : field(bit(7), bit(6), bit(5));
    p.lower = bit(0) ? pixel::kNoStitch : field(bit(4), bit(3), bit(2));
    return p;
}

static_assert(kParameterBodySize == 62, "the parameter block's body is 62 bytes");
static_assert(kRowRunSigF0[0] == kBlockSignatureStart && kRowRunSigA0[0] == kBlockSignatureStart &&
                  kParameterSig[0] == kBlockSignatureStart &&
                  kCarrierSig[0] == kBlockSignatureStart &&
                  kPatternSignature[0] == kBlockSignatureStart,
              "every block signature opens with the same byte");

}  // namespace tarvo
