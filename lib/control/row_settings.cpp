#include "control/row_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/choose.h"
#include "control/carrier_translation.h"
#include "records/source_row.h"

namespace tarvo {

namespace {

bool valid_setting_92(uint8_t v) {
    return v >= 1 && v <= 31;
}

// The coded row word of bytes 100-101: bit 0 chooses the form, bits 1-4 give a count and, in
// the second form, bit 5 one step more.
constexpr uint16_t row_word_of(uint8_t b) {
    uint16_t count = static_cast<uint16_t>((b >> 1) & 0x0F);
    if (b & src::kRowWordFirstForm)
        return static_cast<uint16_t>(row_word::kFirstForm + count);
    return static_cast<uint16_t>(row_word::kSecondForm + count +
                                 ((b & src::kRowWordExtraStep) ? 1 : 0));
}

// Setting 93 when the source leaves it 0, by bits 1-2 of source byte 1: 0 gives 8, 2 gives 19,
// 4 and 6 give 20.
constexpr uint8_t kSetting93Fallbacks[4] = {8, 19, 20, 20};

// The row word of every source byte, so that it is taken by look-up and chosen without a
// branch (base/choose.h).
struct RowWords {
    uint16_t word[256];
};
constexpr RowWords make_row_words() {
    RowWords t{};
    for (unsigned b = 0; b < 256; ++b)
        t.word[b] = row_word_of(static_cast<uint8_t>(b));
    return t;
}
constexpr RowWords kRowWords = make_row_words();

}  // namespace

void translate_row_settings(ControlWork &w, std::span<const uint8_t> row, ControlRow rec) {
    ControlState &s = w.control;

    // Settings 92, 94, 107 and the row word hold over from the row before when the source
    // leaves them 0 (92 also when it is out of range).
    const uint8_t own_92 = row[src::kSetting92] & src::kSetting92Mask;
    uint8_t b92 = choose<uint8_t>(valid_setting_92(own_92), own_92, s.held_setting_92);
    s.held_setting_92 = b92;
    rec.byte(row::kSetting103Held92) = b92;

    const uint8_t own_93 = (row[src::kSettings93And110] >> 4) & 0x07;
    rec.byte(row::kSetting93) = choose<uint8_t>(
        own_93 != 0, own_93,
        kSetting93Fallbacks[(row[src::kSetting93Fallback] & src::kSetting93FallbackMask) >> 1]);

    const uint8_t own_94 = row[src::kSetting94] & src::kSetting94Mask;
    const uint8_t b94 = choose<uint8_t>(own_94 != 0, own_94, s.held_setting_94);
    s.held_setting_94 = b94;
    // Setting 102 starts as 92 and falls back to 94 the same way.
    b92 = choose<uint8_t>(valid_setting_92(b92), b92, b94);
    rec.byte(row::kSetting92Sys1) = b92;
    rec.byte(row::kSetting102Sys2) = b92;
    rec.byte(row::kSetting94) = b94;
    rec.byte(row::kSetting95Copy94) = b94;
    rec.byte(row::kSetting96Copy94) = b94;

    const uint8_t word_byte = row[src::kRowWord];
    s.held_word_100 = choose<uint16_t>(word_byte != 0, kRowWords.word[word_byte], s.held_word_100);
    rec.set_row_word(s.held_word_100);

    rec.byte(row::kSetting106) = row[src::kSetting106] & src::kSetting106Mask;
    const uint8_t own_107 = row[src::kSetting107] & src::kSetting107Mask;
    s.held_setting_107 = choose<uint8_t>(own_107 != 0, own_107, s.held_setting_107);
    rec.byte(row::kSetting107) = s.held_setting_107;
    rec.byte(row::kSetting108) = 1;
    // Bit 0 of source byte 14 sets both 105 and 110 to 1.
    const bool both_one = (row[src::kSettings93And110] & src::kForce105And110) != 0;
    rec.byte(row::kSetting105) = choose<uint8_t>(
        both_one, 1, static_cast<uint8_t>(row[src::kSetting105] & src::kSetting105Mask));
    rec.byte(row::kSetting110) = choose<uint8_t>(
        both_one, 1, static_cast<uint8_t>((row[src::kSettings93And110] >> 1) & 0x03));

    mark_first_take_out_8(s, rec);

    rec.byte(row::kSetting119) = 1;
    rec.byte(row::kSetting112Copy94) = b94;
    rec.byte(row::kSetting120) = 1;
}

uint16_t loop_distance(std::span<const uint8_t> row) {
    uint16_t d = row[src::kDistanceLow];
    d = static_cast<uint16_t>(d + (row[src::kDistanceHigh] & src::kDistanceHighMask) * 256);
    if (row[src::kModuleCall] & src::kDistanceBit12)
        d = static_cast<uint16_t>(d + 4096);
    return d;
}

uint16_t loop_repeat_count(const ControlWork &w, std::span<const uint8_t> row) {
    int k = row[src::kRepeatCountEntry] & src::kRepeatCountEntryMask;
    if (k == 0)
        return 0;
    return static_cast<uint16_t>(w.source.parameters[static_cast<size_t>(k)] + 1);
}

namespace {

// Where find_main_row leaves the position for main row n (n >= 0), and the record it reads
// there, or nothing past the last main row.
std::optional<size_t> seek_behind_main_row(ControlImage &file, int32_t n) {
    if (auto k = file.main_row_record(static_cast<size_t>(n))) {
        file.seek(control_row_offset(*k + 1));
        return k;
    }
    // Past the last main row the search reads to the end of the file and ends on a zeroed
    // record.
    file.seek(std::max(file.size(), kControlHeaderSize));
    return std::nullopt;
}

}  // namespace

void find_main_row(ControlImage &file, int32_t n, uint8_t *record) {
    if (n < 0)
        return;
    if (auto k = seek_behind_main_row(file, n))
        std::memcpy(record, file.bytes().data() + control_row_offset(*k), kControlRecordSize);
    else
        std::memset(record, 0, kControlRecordSize);
}

uint32_t main_row_list_ref(ControlImage &file, int32_t n) {
    if (n < 0)
        return 0;
    const auto ref = file.main_row_list_ref(static_cast<size_t>(n));
    seek_behind_main_row(file, n);
    return ref.value_or(0);
}

void expect_loop_start(const ControlWork &w, const ControlImage &file,
                       std::span<const uint8_t> row) {
    const uint16_t d = loop_distance(row);
    if (d == 0 || d > w.control.main_rows || loop_repeat_count(w, row) == 0)
        return;
    file.prefetch_main_row(static_cast<size_t>(w.control.main_rows - d));
}

void translate_loop_fields(Conversion &c, ControlWork &w, ControlImage &file,
                           std::span<const uint8_t> row, ControlRow rec) {
    uint16_t d = loop_distance(row);
    uint16_t count = loop_repeat_count(w, row);
    if (!c.options.no_board()) {
        rec.set_loop_back(d);
        rec.set_repeat_count(count);
        return;
    }
    if (count == 0)
        return;

    // The loop starts d main rows back; the row being translated is not in the file yet, and
    // a distance beyond the first main row names no row at all.
    ControlState &s = w.control;
    if (d == 0 || d > s.main_rows) {
        say<Diag::kLoopBackNamesNoRow>(c, static_cast<int>(file.position() / kControlRecordSize),
                                       d);
        return;
    }
    size_t back_to = file.position();
    const int32_t start = s.main_rows - d;
    uint32_t ref = main_row_list_ref(file, start);
    const bool new_list = !w.control.loop_lists.names(ref);
    if (new_list)
        ref = w.control.loop_lists.add();
    uint32_t id = s.next_loop_id();
    w.control.loop_lists.append(ref, static_cast<int32_t>(id));
    if (new_list && !file.set_main_row_list_ref(static_cast<size_t>(start), ref)) {
        // No such main row: the position is the end of the image, and the reference goes into
        // its last 4 bytes, where a start row just before it would have it.
        uint8_t bytes[4];
        put_u32le(bytes, ref);
        file.seek_back(sizeof bytes);
        file.write(bytes, sizeof bytes);
    }
    file.seek(back_to);
    rec.byte(row::kLoopCountLow) = static_cast<uint8_t>(count & 0xFF);
    rec.byte(row::kLoopId) = static_cast<uint8_t>(id);
}

}  // namespace tarvo
