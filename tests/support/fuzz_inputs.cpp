/*
 * Feeds raw bytes to the conversion at three depths: in memory, through files on disk, and
 * straight into the later stages. The disk run first converts the same input in memory and takes
 * that status and those images as the expected result. The stage run cuts its input into pieces,
 * checking the length before it reads a piece, and gives up quietly on input that is too short.
 * make_passes_input writes that same layout with no loop entries.
 */
#include "support/fuzz_inputs.h"

#include <algorithm>
#include <optional>
#include <span>

#include "chain/driver.h"
#include "files/file_io.h"
#include "records/pattern_file.h"

namespace tarvo::testing {

namespace {
void put_file(const std::string &path, const uint8_t *data, size_t size) {
    create_file(path, std::span<const uint8_t>(data, size));
}
}  // namespace

namespace {

// Bits 4 and up are ignored, so 0x06 and 0x16 both give one system and no board.
ConvertOptions options_of(uint8_t opts) {
    return ConvertOptions{opts & 1, (opts & 2) ? 1 : 2, (opts >> 2) & 1, (opts >> 3) & 1};
}

// A file that could not be read counts as a mismatch.
bool same_bytes(const std::optional<Bytes> &file, const Bytes &expected) {
    return file && *file == expected;
}

}  // namespace

void run_convert_input(const uint8_t *data, size_t size) {
    // Without a last byte there are no options, and size - 1 would wrap round.
    if (size == 0)
        return;
    Conversion c;
    c.echo = false;
    convert_in_memory(c, std::span<const uint8_t>(data, size - 1), options_of(data[size - 1]));
}

bool run_publish_input(const uint8_t *data, size_t size, const std::string &dir) {
    if (size == 0)
        return true;
    const ConvertOptions o = options_of(data[size - 1]);
    const std::span<const uint8_t> source(data, size - 1);

    Conversion in_memory;
    in_memory.echo = false;
    const StageStatus expected = convert_in_memory(in_memory, source, o);

    // The pair a failed conversion must leave as it was.
    const std::string src = dir + "/in.000";
    // The two fillers differ in value and length, so swapped files would not pass as untouched.
    const Bytes old_con(128, 0x5A), old_dat(16, 0xA5);
    put_file(src, data, size - 1);
    create_file(control_path(src), old_con);
    create_file(pattern_path(src), old_dat);

    Conversion c;
    c.echo = false;
    c.options.flush_to_disk = false;
    const StageStatus status = run_conversion(c, src.c_str(), o);

    // The four-iterator form of std::equal compares lengths too, so a cut or extended source also
    // fails.
    auto after = read_file(src);
    if (!after || !std::equal(after->begin(), after->end(), source.begin(), source.end()))
        return false;
    if (status != expected)
        return false;
    if (status == StageStatus::kOk)
        return same_bytes(read_file(control_path(src)), in_memory.control_image) &&
               same_bytes(read_file(pattern_path(src)), in_memory.pattern_image);
    return same_bytes(read_file(control_path(src)), old_con) &&
           same_bytes(read_file(pattern_path(src)), old_dat);
}

void run_passes_input(const uint8_t *data, size_t size, const std::string &dir) {
    ByteSlice in(data, size);
    // Four bytes are the least a layout needs: options, a zero entry count and the two length
    // bytes.
    if (size < 4)
        return;
    uint8_t opts = data[0];
    size_t n_links = data[1];
    size_t pos = 2;
    // The extra 2 covers the length word read right after the entries.
    if (!in.has(pos, 6 * n_links + 2))
        return;
    const uint8_t *links = data + pos;
    pos += 6 * n_links;
    size_t con_size = u16le(data + pos);
    pos += 2;
    if (!in.has(pos, con_size))
        return;

    Conversion c;
    c.echo = false;
    c.options.systems = (opts & 2) ? 1 : 2;
    c.options.option_word =
        build_option_word(0, opts & 1, c.options.systems, (opts >> 2) & 1, (opts >> 3) & 1);
    c.working_path = dir + "/in.000";
    c.source_path = c.working_path;
    c.control_image.assign(data + pos, data + pos + con_size);
    c.pattern_image.assign(data + pos + con_size, data + size);

    // What the control file stage hands on: no carriers, and the loop id lists.
    ControlHandOn control;
    // What a cast-on pass hands on, for an input that enters at the refinement passes.
    CastOnTables cast_on;
    if (opts & 0x10) {
        // An image too short for a header gives height 0. Pattern lines count from 1, so h + 1
        // flags let line h be used as an index.
        size_t h =
            size - pos - con_size >= kPatternHeaderSize ? pattern_height(data + pos + con_size) : 0;
        cast_on.used_lines.present = true;
        cast_on.used_lines.used.assign(h + 1, 0);
    }
    if (n_links) {
        cast_on.loop_links.present = true;
        for (size_t i = 0; i < n_links; ++i) {
            const uint8_t *e = links + 6 * i;
            cast_on.loop_links.entries.push_back({u16le(e), u16le(e + 2), u16le(e + 4)});
            // Each entry also gets a list of its own, holding the low byte of its first word:
            // bytes 05 01 give the word 0x0105 and the loop id 5.
            uint32_t ref = control.loop_lists.add();
            control.loop_lists.append(ref, e[0]);
        }
        cast_on.loop_links.count = static_cast<int32_t>(n_links);
    }

    // 0x40 shifts to 2 and enters at the cast-on, which gets no cast_on tables; 0x60 shifts to 3
    // and enters at the refinement passes.
    if ((opts >> 5) < 3)
        run_from_cast_on(c, control);
    else
        run_refinement_passes(c, cast_on, control.loop_lists);
}

std::string make_passes_input(uint8_t options, const std::string &control,
                              const std::string &pattern) {
    std::string s;
    s.push_back(static_cast<char>(options));
    s.push_back(0);
    // Low byte first, as u16le reads it back. Two bytes hold the length, so the control image may
    // have at most 65535 bytes.
    s.push_back(static_cast<char>(control.size() & 0xFF));
    s.push_back(static_cast<char>((control.size() >> 8) & 0xFF));
    return s + control + pattern;
}

}  // namespace tarvo::testing
