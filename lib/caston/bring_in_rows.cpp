#include "caston/bring_in_rows.h"

#include <vector>

#include "records/control_record.h"

namespace tarvo {

namespace {

inline constexpr uint16_t kColours1And8 = colour_bit(1) | colour_bit(8);
inline constexpr uint16_t kColours4And12 = colour_bit(4) | colour_bit(12);

// One knitting block: the line, action 8 with the given selection and action copy.
void knit_block(ControlRow r, int k, uint16_t line, uint16_t select, uint8_t copy) {
    r.set_pattern_line(k, line);
    r.set_action(k, action::kSelectBOnly);
    r.set_select_b(k, select);
    r.set_action_copy(k, copy);
}

// The row settings every bring-in row carries.
void put_tail(ControlRow r) {
    for (size_t off = row::kSetting92Sys1; off <= row::kSetting97; ++off)
        r.byte(off) = 1;
    r.byte(row::kRowWordHigh) = row_word::kFirstFormHigh;
    for (size_t off : {row::kSetting102Sys2, row::kSetting107, row::kSetting108,
                       row::kSetting112Copy94, row::kSetting119, row::kSetting120})
        r.byte(off) = 1;
}

struct RowWriter {
    Bytes &out;
    size_t written = 0;
    void write(const RowImage &row) {
        out.insert(out.end(), row.begin(), row.end());
        ++written;
    }
};

// Knits the carriers of one group in over the marker lines of one edge: the carriers in pairs
// on the pair line (a spacer row after each pair), then a sweep end row on the end line knitted
// by the cast-on carrier, whose colours swap between the two sweeps.
void sweep(RowWriter &w, const std::vector<uint8_t> &group, uint16_t pair_line, uint16_t end_line,
           int sweep_number, uint8_t cast_on) {
    const uint8_t mode = sweep_number == 0 ? carrier_mode::kBringIn : carrier_mode::kPlain;
    RowImage spacer{};
    put_tail(ControlRow(spacer.data()));

    RowImage row{};
    size_t k = 0;
    while (k < group.size()) {
        row = RowImage{};
        ControlRow r(row.data());
        knit_block(r, 0, pair_line, colour_bit(15), action::kSelectBOnly);
        r.set_pattern_line(1, pair_line);
        r.set_carriers(1, group[k]);
        r.set_carrier_mode(1, mode);
        if (k + 1 == group.size())
            break;  // the last odd carrier knits in the sweep end row
        knit_block(r, 2, pair_line, colour_bit(15), action::kSelectBOnly);
        r.set_pattern_line(3, pair_line);
        r.set_carriers(2, group[k + 1]);
        r.set_carrier_mode(2, mode);
        put_tail(r);
        w.write(row);
        w.write(spacer);
        k += 2;
        row = RowImage{};
    }
    ControlRow r(row.data());
    const uint16_t s2 = sweep_number == 0 ? kColours1And8 : kColours4And12;
    const uint16_t s3 = sweep_number == 0 ? kColours4And12 : kColours1And8;
    knit_block(r, 2, end_line, s2, action::kSelectBOnly);
    knit_block(r, 3, end_line, s3, action::kSelectBOnly);
    r.set_carriers(2, cast_on);
    put_tail(r);
    w.write(row);
}

}  // namespace

uint8_t cast_on_carrier(uint8_t carriers_used) {
    return (carriers_used & carrier_bit(1)) ? carrier_bit(1) : carrier_bit(7);
}

size_t write_bring_in_rows(Bytes &out, uint16_t working_height, uint8_t carriers_used,
                           uint8_t carriers_init_dir) {
    const uint16_t stitch = static_cast<uint16_t>(working_height - 1);
    const uint16_t right_fill = static_cast<uint16_t>(working_height - 2);
    const uint16_t right_colour = static_cast<uint16_t>(working_height - 3);
    const uint16_t left_fill = static_cast<uint16_t>(working_height - 4);
    const uint16_t left_colour = static_cast<uint16_t>(working_height - 5);
    const uint8_t cast_on = cast_on_carrier(carriers_used);

    // The carriers to bring in: every used carrier but the cast-on carrier and carrier 8, to
    // the right edge when it starts from the right, else to the left edge.
    const int first = (carriers_used & carrier_bit(1)) ? 2 : 1;
    std::vector<uint8_t> right, left;
    for (int n = first; n < first + 6; ++n) {
        const uint8_t bit = carrier_bit(n);
        if (!(carriers_used & bit))
            continue;
        (carriers_init_dir & bit ? right : left).push_back(bit);
    }

    RowWriter w{out};
    // The opening rows: the cast-on carrier knits the stitch line on both systems.
    auto cast_on_row = [&](uint16_t bed0, uint16_t bed1, uint8_t mode) {
        RowImage row{};
        ControlRow r(row.data());
        knit_block(r, 0, stitch, bed0, action::kSelectBOnly);
        knit_block(r, 1, stitch, bed1, action::kSelectBOnly);
        r.set_carriers(1, cast_on);
        r.set_carrier_mode(1, mode);
        put_tail(r);
        return row;
    };
    w.write(cast_on_row(colour_bit(4), colour_bit(5), carrier_mode::kBringIn));
    {
        RowImage row{};
        ControlRow r(row.data());
        knit_block(r, 2, stitch, colour_bit(5), action::kSelectBOnly);
        knit_block(r, 3, stitch, colour_bit(4), action::kSelectBOnly);
        r.set_carriers(2, cast_on);
        r.set_carrier_mode(2, carrier_mode::kPlain);
        put_tail(r);
        w.write(row);
    }

    if (!right.empty()) {
        w.write(cast_on_row(colour_bit(4), colour_bit(5), carrier_mode::kPlain));
        sweep(w, right, right_fill, right_colour, 0, cast_on);
        sweep(w, right, right_fill, right_colour, 1, cast_on);
        w.write(cast_on_row(colour_bit(5), colour_bit(4), carrier_mode::kPlain));
    }
    if (!left.empty()) {
        sweep(w, left, left_fill, left_colour, 0, cast_on);
        sweep(w, left, left_fill, left_colour, 1, cast_on);
    }
    return w.written;
}

RowImage start_row_from(const uint8_t *template_row) {
    RowImage row{};
    if (template_row) {
        for (size_t i = block_offset(4); i < row.size(); ++i)
            row[i] = template_row[i];
    }
    ControlRow r(row.data());
    for (int s = 1; s <= 2; ++s) {
        r.set_carriers(s, 0);
        r.set_carrier_mode(s, 0);
    }
    return row;
}

std::array<RowImage, 4> build_closing_rows(const uint8_t *template_row, uint16_t working_height,
                                           int start_parity, uint8_t carriers_used) {
    const uint16_t stitch = static_cast<uint16_t>(working_height - 1);
    const uint16_t pa = start_parity == 1 ? colour_bit(5) : colour_bit(4);
    const uint16_t pb = start_parity == 1 ? colour_bit(4) : colour_bit(5);
    const uint8_t cast_on = cast_on_carrier(carriers_used);

    std::array<RowImage, 4> rows;
    for (RowImage &row : rows)
        row = start_row_from(template_row);

    ControlRow r1(rows[0].data());
    knit_block(r1, 0, stitch, pa, 0);
    knit_block(r1, 1, stitch, pb, 0);
    r1.set_carriers(1, cast_on);

    ControlRow r2(rows[1].data());
    knit_block(r2, 2, stitch, pb, 0);
    knit_block(r2, 3, stitch, pa, 0);
    r2.set_carriers(2, cast_on);

    // Colour 3 of the elastic line: its border and gap needles.
    ControlRow r3(rows[2].data());
    knit_block(r3, 0, working_height, colour_bit(3), action::kSelectBOnly);
    r3.set_pattern_line(1, working_height);
    r3.set_pattern_line(2, working_height);
    knit_block(r3, 3, working_height, colour_bit(3), action::kSelectBOnly);
    return rows;
}

}  // namespace tarvo
