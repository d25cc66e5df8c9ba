/*
 * Reduces the bytes of a control file to KnitRow values, so that both layouts can be checked in
 * the same terms. knit_rows() steps through the records and gives each to the row function of its
 * layout; no state passes from one row to the next. The layout is taken on trust here, so the
 * bytes must have passed the fit test for it beforehand.
 */
#include "decode/knit_rows.h"

#include "decode/single_decode.h"
#include "records/control_record.h"
#include "records/pass_record.h"

namespace kolvar::inspect {

namespace pr = tarvo::pass_record;

namespace {

CarrierMode two_system_mode(uint8_t code) {
    switch (code) {
        case tarvo::carrier_mode::kPlain:
            return CarrierMode::kPlain;
        case tarvo::carrier_mode::kBringIn:
            return CarrierMode::kIn;
        case tarvo::carrier_mode::kTakeOut:
            return CarrierMode::kOut;
        case tarvo::carrier_mode::kPlainMarked:
            return CarrierMode::kMarked;
        default:
            return CarrierMode::kOther;
    }
}

// A 0 ends the list, so whatever stands behind it is ignored: 3, 5, 0, 7 gives 0x0028. Values
// above 15 have no bit in the 16-bit mask and are passed over.
uint16_t list_mask(std::span<const uint8_t> list) {
    uint16_t m = 0;
    for (uint8_t c : list) {
        if (!c)
            break;
        if (c <= 15)
            m = static_cast<uint16_t>(m | (1u << c));
    }
    return m;
}

KnitRow two_system_row(const tarvo::ConstControlRow &r) {
    KnitRow k;
    for (int b = 0; b < tarvo::kKnittingBlocks; ++b) {
        // The copy stands in for a zero action code, so a block with only the copy set still
        // counts as working.
        int action = r.action(b) ? r.action(b) : r.action_copy(b);
        if (!r.pattern_line(b) && !action)
            continue;
        k.beds.push_back({tarvo::block_system(b), tarvo::block_bed(b), r.pattern_line(b), action,
                          r.select_a(b), r.select_b(b)});
    }
    for (int sys = 1; sys <= 3; ++sys)
        if (r.carriers(sys) || r.carrier_mode(sys))
            k.carriers.push_back({sys, r.carriers(sys), two_system_mode(r.carrier_mode(sys))});
    // The end row decides how loop_back() is read: with an end row it is the first row of the
    // loop, without one a distance back in main rows.
    if (r.loop_end_row()) {
        k.loop = {true, true, r.loop_back(), r.loop_end_row(), 0, r.repeat_count()};
    } else if (r.loop_back() || r.repeat_count()) {
        k.loop = {true, false, 0, 0, r.loop_back(), r.repeat_count()};
    }
    return k;
}

KnitRow single_system_row(const tarvo::PassRecord &rec) {
    KnitRow k;
    for (const SingleBed &b : single_beds(rec))
        if (b.line || rec[b.action])
            k.beds.push_back({1, b.bed, b.line, rec[b.action], list_mask(rec.colours(b.colours_a)),
                              list_mask(rec.colours(b.colours_b))});
    uint8_t mask = 0;
    for (uint8_t n : rec.carrier_list()) {
        if (!n)
            break;
        // The listed carriers merge into one mask, so their order is lost: carriers 1 and 3 give
        // 0xA0.
        mask = static_cast<uint8_t>(mask | tarvo::carrier_bit(n));
    }
    uint8_t mode = rec[pr::kCarrierMode];
    if (mask || mode)
        k.carriers.push_back({1, mask,
                              mode == 0   ? CarrierMode::kPlain
                              : mode == 1 ? CarrierMode::kIn
                              : mode == 2 ? CarrierMode::kOut
                                          : CarrierMode::kOther});
    // Any one of the three fields makes the loop present, and it is marked resolved, so start or
    // end may be 0 here.
    if (rec.loop_start() || rec.loop_end() || rec.loop_repeat())
        k.loop = {true, true, rec.loop_start(), rec.loop_end(), 0, rec.loop_repeat()};
    return k;
}

}  // namespace

std::vector<KnitRow> knit_rows(const tarvo::Bytes &con, Layout layout) {
    std::vector<KnitRow> rows;
    if (layout == Layout::kTwoSystem) {
        size_t n = tarvo::control_row_count(con.size());
        for (size_t i = 0; i < n; ++i)
            rows.push_back(
                two_system_row(tarvo::ConstControlRow(con.data() + tarvo::control_row_offset(i))));
    } else {
        size_t n = single_record_count(con);
        for (size_t i = 0; i < n; ++i)
            rows.push_back(single_system_row(single_record_at(con, i)));
    }
    return rows;
}

}  // namespace kolvar::inspect
