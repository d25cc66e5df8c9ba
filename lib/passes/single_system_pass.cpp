#include "passes/single_system_pass.h"

#include <algorithm>
#include <new>
#include <utility>

#include "files/file_io.h"
#include "passes/colour_split.h"
#include "records/control_record.h"
#include "records/pattern_file.h"

namespace tarvo {

namespace {

// The records of the single-system control file, made in place in the file's image: the head,
// the record count and one PassRecord after the other. The pass hands the image over as it
// is, so the records are not copied into a second image of the same size.
class RecordImage {
  public:
    RecordImage() : image_(single_file::kRecords, 0) {}

    void clear() { image_.resize(single_file::kRecords); }
    void reserve(size_t records) { image_.reserve(single_control_size(records)); }
    size_t size() const { return (image_.size() - single_file::kRecords) / kPassRecordSize; }
    bool empty() const { return size() == 0; }

    // Appends a record of zeros. The record is copied from a zero record, which compiles to
    // a few wide stores, where a value-initialised one is a string store slow to start.
    PassRecord &emplace_back() {
        static constexpr PassRecord kZeroRecord{};
        const size_t at = image_.size();
        image_.resize(at + kPassRecordSize);
        return *::new (image_.data() + at) PassRecord(kZeroRecord);
    }
    PassRecord &operator[](size_t i) {
        return *std::launder(
            reinterpret_cast<PassRecord *>(image_.data() + single_control_size(i)));
    }
    PassRecord &back() { return (*this)[size() - 1]; }

    // The finished image: `head` (the former file's first two bytes, or zeros), the record
    // count and the records.
    Bytes take(std::span<const uint8_t> head) {
        for (size_t i = 0; i < single_file::kRecordCount; ++i)
            image_[i] = i < head.size() ? head[i] : 0;
        put_u16le(image_.data() + single_file::kRecordCount, static_cast<uint16_t>(size()));
        return std::move(image_);
    }

  private:
    Bytes image_;
};

bool system_acts(const ConstControlRow &row, int system) {
    for (int bed = 0; bed < 2; ++bed) {
        int k = block_of(system, bed);
        if (row.action(k) != 0 || row.action_copy(k) != 0)
            return true;
    }
    return false;
}

// What the colour split gives the system-1 record of a slot row.
struct SlotValues {
    uint16_t pixel_row = 0;
    ColourSplit split;
    uint8_t slot_code = 0;
    std::array<uint8_t, 4> carriers{};
};

// Fills a record that is all zero.
void make_record(PassRecord &rec, const ConstControlRow &row, int system, bool other_system_acts,
                 const SlotValues *slot) {
    namespace pr = pass_record;
    const int bed0 = block_of(system, 0);
    const int bed1 = block_of(system, 1);

    rec.set_pixel_row_bed1(slot ? slot->pixel_row : row.pattern_line(bed1));
    rec.set_pixel_row_bed0(slot ? slot->pixel_row : row.pattern_line(bed0));
    rec[pr::kActionBed1] = row.effective_action(bed1);
    rec[pr::kActionBed0] = row.effective_action(bed0);
    if (slot) {
        // List A of bed 1 stays empty: the groups of bed 1's selection A alone are in the
        // new pixel row but selected by no list.
        put_colours_into_zeroed(rec.colours(pr::kColoursBBed1), slot->split.list_b_bed1);
        put_colours_into_zeroed(rec.colours(pr::kColoursBBed0), slot->split.list_b_bed0);
        put_colours_into_zeroed(rec.colours(pr::kColoursABed0), slot->split.list_a_bed0);
        std::copy(slot->carriers.begin(), slot->carriers.end(), rec.carrier_list().begin());
        rec[pr::kSlotCode] = slot->slot_code;
        rec.set_group_marks(slot->split.group_marks);
    } else {
        put_colours_into_zeroed(rec.colours(pr::kColoursABed1), row.select_a(bed1));
        put_colours_into_zeroed(rec.colours(pr::kColoursBBed1), row.select_b(bed1));
        put_colours_into_zeroed(rec.colours(pr::kColoursBBed0), row.select_b(bed0));
        put_colours_into_zeroed(rec.colours(pr::kColoursABed0), row.select_a(bed0));
        put_carriers_into_zeroed(rec.carrier_list(), row.carriers(system));
    }

    // The row's own settings go with system 2 when it knits, else with system 1.
    if (system == 2 || !other_system_acts) {
        rec[pr::kFirstTakeOut8] = row.byte(row::kFirstTakeOut8);
        rec[pr::kRowSetting110] = row.byte(row::kSetting110);
        rec[pr::kRowSetting105] = row.byte(row::kSetting105);
        rec[pr::kRowSetting106] = row.byte(row::kSetting106);
    }
    rec[pr::kRowSetting92] = row.byte(system == 1 ? row::kSetting92Sys1 : row::kSetting102Sys2);
    rec[pr::kRowSettings93To96 + 0] = row.byte(row::kSetting93);
    rec[pr::kRowSettings93To96 + 1] = row.byte(row::kSetting94);
    rec[pr::kRowSettings93To96 + 2] = row.byte(row::kSetting95Copy94);
    rec[pr::kRowSettings93To96 + 3] = row.byte(row::kSetting96Copy94);
    rec[pr::kRowSetting108] = row.byte(row::kSetting108);
    put_row_word(row, rec);
    rec[pr::kCarrierMode] = row.carrier_mode(system) & ~carrier_mode::kMarkBit;
    rec[pr::kRowSetting112] = row.byte(row::kSetting112Copy94);
    rec[pr::kRowSetting97] = row.byte(row::kSetting97);
    rec[pr::kRowSetting120] = row.byte(row::kSetting120);
    rec[pr::kRowSetting107] = row.byte(row::kSetting107);
    rec[pr::kRowSetting119] = row.byte(row::kSetting119);
    make_record_copies(rec);
}

}  // namespace

std::span<const uint8_t> PixelGrid::own_line(uint32_t line) const {
    if (line < 1 || line > own_height)
        return {};
    return {pixels.data() + static_cast<size_t>(width) * (line - 1), width};
}

uint32_t PixelGrid::append(std::span<const uint8_t> row) {
    pixels.insert(pixels.end(), row.begin(), row.end());
    return ++height;
}

uint32_t PixelGrid::append_zero_row() {
    pixels.resize(pixels.size() + width, 0);
    return ++height;
}

std::span<uint8_t> PixelGrid::line(uint32_t n) {
    if (n < 1 || n > height)
        return {};
    return {pixels.data() + static_cast<size_t>(width) * (n - 1), width};
}

bool unpack_pattern(std::span<const uint8_t> image, PixelGrid &grid) {
    ByteSlice file(image);
    const uint8_t *header = file.get(0, 4);
    if (!header)
        return false;
    grid.width = pattern_width(header);
    grid.own_height = pattern_height(header);
    grid.height = grid.own_height;
    const size_t row_bytes = grid.width / 2;
    const uint8_t *area = file.get(kPatternHeaderSize, row_bytes * grid.own_height);
    if (!area)
        return false;
    grid.pixels.assign(static_cast<size_t>(grid.width) * grid.own_height, 0);
    for (size_t y = 0; y < grid.own_height; ++y) {
        const uint8_t *src = area + row_bytes * y;
        uint8_t *dst = grid.pixels.data() + static_cast<size_t>(grid.width) * y;
        // An odd width has no byte for its last pixel: that pixel stays 0.
        for (size_t x = 0; x < 2 * row_bytes; ++x)
            dst[x] = pixel_at(src, x);
    }
    return true;
}

namespace {

// The pass makes its records in place in the control file's image (RecordImage); the functions
// of the header make them in a vector. Both go through the templates below.

// Records come in the order of their rows, so the first record of a row later than E is the
// first record of the nearest later row that gives records, and the first record of S lies
// before it exactly when S <= E: one walk over the records finds both for every loop.
template <class Records>
void carry_loops(std::span<const uint8_t> control, const std::vector<uint32_t> &source_rows,
                 Records &records) {
    const size_t rows = control_row_count(control.size());
    const size_t none = records.size();
    // first_of[r]: the first record of 1-based row r; after[e]: the first record of a row
    // later than e (none when no later row gives records).
    std::vector<size_t> first_of(rows + 2, none), after(rows + 2, none);
    for (size_t i = records.size(); i-- > 0;)
        if (source_rows[i] != 0 && source_rows[i] <= rows)
            first_of[source_rows[i]] = i;
    for (size_t e = rows; e-- > 0;)
        after[e] = std::min(after[e + 1], first_of[e + 1]);

    for (size_t r = 0; r < rows; ++r) {
        ConstControlRow row(control.data() + control_row_offset(r));
        const uint32_t start = row.loop_back(), end = row.loop_end_row(),
                       count = row.repeat_count();
        if (start == 0 || end == 0 || count == 0)
            continue;
        const size_t stop = end < rows ? after[end] : none;
        // A loop with no later row after it, or none before that row, is not carried over.
        if (stop == none || stop == 0)
            continue;
        const size_t first = start <= rows ? first_of[start] : none;
        PassRecord &last = records[stop - 1];
        last.set_loop_start(static_cast<uint16_t>(first < stop ? first + 1 : 0));
        last.set_loop_end(static_cast<uint16_t>(stop));
        last.set_loop_repeat(static_cast<uint16_t>(count));
    }
}

// Each record takes the origin of the two-system row it was made from and the system it knits:
// a row's first record knits system 1 when that system acts, its second system 2.
void follow_layout(RowOrigins &origins, std::span<const uint8_t> control,
                   const std::vector<uint32_t> &source_rows) {
    std::vector<RowOrigin> made;
    made.reserve(source_rows.size());
    uint32_t previous = 0;  // the row of the last record that was not a blank
    for (size_t i = 0; i < source_rows.size(); ++i) {
        const uint32_t r = source_rows[i];
        RowOrigin o;
        if (r == 0 || r > origins.rows.size()) {
            o.maker = RowMaker::kSingleBlank;
        } else {
            o = origins.rows[r - 1];
            const bool second = previous == r;
            previous = r;
            const bool sys1 =
                system_acts(ConstControlRow(control.data() + control_row_offset(r - 1)), 1);
            o.layout_system = second || !sys1 ? 2 : 1;
        }
        o.layout_row = static_cast<int32_t>(r);
        made.push_back(o);
    }
    origins.rows = std::move(made);
}

template <class Records>
StageStatus build_records(std::span<const uint8_t> control, PixelGrid &grid, Records &records,
                          std::vector<uint32_t> &source_rows) {
    const size_t rows = control_row_count(control.size());
    records.clear();
    source_rows.clear();
    // A row gives at most four records (a blank and a knitting record per system); more
    // records than the file can count end the pass early.
    const size_t expected = std::min(4 * rows, kMaxPassRecords + 4);
    records.reserve(expected);
    source_rows.reserve(expected);
    const std::vector<uint8_t> zero_row(grid.width, 0);
    if (grid.height > static_cast<uint32_t>(kMaxPatternExtent))
        return StageStatus::kPatternTooLarge;

    auto append_blank = [&] {
        make_blank_record(records.emplace_back());
        source_rows.push_back(0);
    };
    // Every slot row adds one pixel row.
    size_t slot_rows = 0;
    for (size_t r = 0; r < rows; ++r)
        slot_rows += ConstControlRow(control.data() + control_row_offset(r)).slot_summary() != 0;
    grid.pixels.reserve(grid.pixels.size() + slot_rows * grid.width);
    auto off_parity = [&](size_t r) { return (records.size() % 2) != (r % 2); };

    for (size_t r = 0; r < rows; ++r) {
        ConstControlRow row(control.data() + control_row_offset(r));
        const bool slot_row = row.slot_summary() != 0;
        const bool sys1 = system_acts(row, 1);
        const bool sys2 = system_acts(row, 2);
        const uint32_t row_number = static_cast<uint32_t>(r + 1);

        // A slot row and a row that moves carriers on a system start that system's record on
        // the parity of the row, which sets the carriers' direction.
        if (off_parity(r) && (slot_row || row.carriers(1) != 0))
            append_blank();
        if (sys1) {
            SlotValues slot;
            if (slot_row) {
                const bool odd = records.size() % 2 != 0;
                // The new pixel row is made in place at the end of the grid; the source line
                // is looked up once the grid has grown.
                const uint32_t new_line = grid.append_zero_row();
                std::span<const uint8_t> source = grid.own_line(row.pattern_line(1));
                if (source.empty())
                    source = zero_row;
                const SlotSelections sel{row.select_a(0), row.select_b(0), row.select_a(1),
                                         row.select_b(1)};
                slot.split = split_colours_into(source, sel, odd, grid.line(new_line));
                slot.pixel_row = static_cast<uint16_t>(new_line);
                slot.slot_code = slot_code(row.slot_sys1(1), row.slot_sys2(1));
                slot.carriers = slot_carriers(row.slot_sys1(1), row.slot_sys2(1), odd);
            }
            make_record(records.emplace_back(), row, 1, sys2, slot_row ? &slot : nullptr);
            source_rows.push_back(row_number);
        }
        if (!slot_row && row.carriers(2) != 0 && off_parity(r))
            append_blank();
        if (sys2) {
            make_record(records.emplace_back(), row, 2, sys1, nullptr);
            source_rows.push_back(row_number);
        }
        if (records.size() > kMaxPassRecords)
            return StageStatus::kTooManyRecords;
        if (grid.height > static_cast<uint32_t>(kMaxPatternExtent))
            return StageStatus::kPatternTooLarge;
    }
    return StageStatus::kOk;
}

template <class Records>
StageStatus lay_out(std::span<const uint8_t> control, PixelGrid &grid, Records &records,
                    RowOrigins *origins = nullptr) {
    std::vector<uint32_t> source_rows;
    const StageStatus status = build_records(control, grid, records, source_rows);
    if (status == StageStatus::kOk)
        carry_loops(control, source_rows, records);
    if (status == StageStatus::kOk && origins) [[unlikely]]
        follow_layout(*origins, control, source_rows);
    return status;
}

}  // namespace

void carry_loops_over(std::span<const uint8_t> control, const std::vector<uint32_t> &source_rows,
                      std::vector<PassRecord> &records) {
    carry_loops(control, source_rows, records);
}

StageStatus build_single_records(std::span<const uint8_t> control, PixelGrid &grid,
                                 std::vector<PassRecord> &records,
                                 std::vector<uint32_t> &source_rows) {
    return build_records(control, grid, records, source_rows);
}

StageStatus single_system_images(Conversion &c, std::span<const uint8_t> control,
                                 std::span<const uint8_t> pattern, Bytes &control_out,
                                 Bytes &pattern_out, RowOrigins *origins) {
    PixelGrid grid;
    if (!unpack_pattern(pattern, grid)) {
        say<Diag::kPatternDamaged>(c, pattern_path(c.working_path));
        return StageStatus::kDamaged;
    }
    RecordImage records;
    const StageStatus status = lay_out(control, grid, records, origins);
    switch (status) {
        case StageStatus::kOk:
            break;
        case StageStatus::kTooManyRecords:
            say<Diag::kTooManySingleRecords>(c, kMaxPassRecords);
            return status;
        case StageStatus::kPatternTooLarge:
            say<Diag::kSinglePatternTooHigh>(c, kMaxPatternExtent);
            return status;
        default:  // the layout gives no other status
            return status;
    }
    if (!records.empty())
        records.back()[pass_record::kEndMark] = 1;
    control_out = records.take(control.subspan(0, std::min<size_t>(2, control.size())));
    pattern_out = single_pattern_image(grid.width, static_cast<uint16_t>(grid.height), grid.pixels);
    return StageStatus::kOk;
}

StageStatus single_system_pass(Conversion &c, RowOrigins *origins) {
    Bytes control_out, pattern_out;
    const StageStatus status = single_system_images(c, c.control_image, c.pattern_image,
                                                    control_out, pattern_out, origins);
    if (!succeeded(status))
        return status;
    // Both are written over the start of the two-system images, which keep their length when
    // the single-system form is shorter.
    overwrite_start(c.pattern_image, std::move(pattern_out));
    overwrite_start(c.control_image, std::move(control_out));
    return StageStatus::kOk;
}

}  // namespace tarvo
