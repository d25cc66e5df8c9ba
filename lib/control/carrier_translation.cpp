#include "control/carrier_translation.h"

#include "base/choose.h"
#include "records/source_row.h"

namespace tarvo {

namespace {

uint8_t pair_mask(uint8_t pair) {
    return carrier_bit(first_carrier_of(pair)) | carrier_bit(second_carrier_of(pair));
}

// In/out code of a system from the row's carrier flags: bringing in wins over taking out.
uint8_t carrier_mode_of(uint8_t flags) {
    if (flags & src::kCarriersIn)
        return carrier_mode::kBringIn;
    if (flags & src::kCarriersOut)
        return carrier_mode::kTakeOut;
    return carrier_mode::kPlain;
}

// A slot carrier is one of carriers 1 to 7; carrier 8 and the numbers above it have no slot.
bool slot_carrier(int v) {
    return v >= 1 && v <= 7;
}

// One system's slot list while it is built: first and second carrier of slots 1 to 8.
struct SlotList {
    int first[kCarrierSlots + 1] = {};
    int second[kCarrierSlots + 1] = {};
    int count = 0;  // the highest slot that holds a carrier
};

// Slots 8 down to 2 of system s: every slot carrier found goes into the list and the mask.
void scan_slots(const uint8_t *record, int s, SlotList &list, uint8_t &mask, uint8_t &summary) {
    for (int j = kCarrierSlots; j >= 2; --j) {
        uint8_t pair = record[carrier_rec::slot_pair(s, j)];
        if (pair == 0)
            continue;  // an empty slot, the common case
        for (int half = 0; half < 2; ++half) {
            int v = half == 0 ? first_carrier_of(pair) : second_carrier_of(pair);
            if (!slot_carrier(v))
                continue;
            (half == 0 ? list.first : list.second)[j] = v;
            summary |= slot_summary::kListsPresent;
            mask |= carrier_bit(v);
            if (list.count == 0)
                list.count = j;
        }
    }
}

// Slot 1 holds the main pair, but only in a row that has slot lists at all.
void take_slot_1(uint8_t main_pair, SlotList &list, uint8_t summary, bool raises_count) {
    if (!(summary & slot_summary::kListsPresent))
        return;
    if (slot_carrier(first_carrier_of(main_pair))) {
        list.first[1] = first_carrier_of(main_pair);
        if (raises_count && list.count == 0)
            list.count = 1;
    }
    if (slot_carrier(second_carrier_of(main_pair)))
        list.second[1] = second_carrier_of(main_pair);
}

// Writes slots 1 to count: each carrier as its number minus 1, the first in the low half.
// Slot numbers that hold carrier 1 are OR-ed into the summary (system 2's count from 9).
template <typename SetSlot>
void write_slots(const SlotList &list, int slot_base, uint8_t &summary, SetSlot set_slot) {
    for (int j = 1; j <= list.count; ++j) {
        int lo = list.first[j], hi = list.second[j];
        uint8_t code = static_cast<uint8_t>(lo ? lo - 1 : 0);
        if (hi)
            code = static_cast<uint8_t>(code + (hi - 1) * 16);
        set_slot(j, code);
        if (lo == 1)
            summary |= static_cast<uint8_t>(j + slot_base);
        if (hi == 1)
            summary |= static_cast<uint8_t>(j + slot_base);
    }
}

}  // namespace

void translate_carriers(Conversion &c, ControlWork &w, std::span<uint8_t> row, ControlRow rec) {
    ControlState &s = w.control;
    const uint8_t *record = w.source.carrier_record(row[src::kCarrierRecord]);
    if (!record) {
        // No carrier record: the systems that use carriers keep the last ones.
        if (!(row[src::kCarrierFlags] & src::kSys1NoCarriers))
            rec.set_carriers(1, s.last_carrier_mask);
        if (!(row[src::kCarrierFlags] & src::kSys2NoCarriers))
            rec.set_carriers(2, s.last_carrier_mask);
        return;
    }

    // The first written row never takes system-1 carriers from its record (with a cast-on
    // board the carriers come in after it).
    if (s.rows_written == 0 && !c.options.no_board())
        row[src::kCarrierFlags] |= src::kSys1NoCarriers;
    uint8_t flags = row[src::kCarrierFlags];
    uint8_t mode = carrier_mode_of(flags);
    uint8_t summary = 0;
    int first_carrier = 0;

    if (!(flags & src::kSys1NoCarriers)) {
        uint8_t main_pair = record[carrier_rec::main_pair(1)];
        uint8_t mask = pair_mask(main_pair);
        first_carrier = first_carrier_of(main_pair);
        if (mode == carrier_mode::kTakeOut)
            rec.byte(kTakeOutMarkByte) = kTakeOutMark;
        if (mask)
            s.last_carrier_mask = mask;
        SlotList list;
        scan_slots(record, 1, list, mask, summary);
        take_slot_1(main_pair, list, summary, false);
        if (list.count >= 2)
            write_slots(list, 0, summary, [&](int j, uint8_t v) { rec.set_slot_sys1(j, v); });
        rec.set_carriers(1, mask);
        rec.set_carrier_mode(1, mode);
    }

    if (!(flags & src::kSys2NoCarriers)) {
        uint8_t main_pair = record[carrier_rec::main_pair(2)];
        uint8_t mask = pair_mask(main_pair);
        // Carrier 8 taken out by system 2 in the body of the program asks the row walk to
        // drop this row together with the one before it.
        bool has_8 = first_carrier_of(main_pair) == 8 || second_carrier_of(main_pair) == 8;
        if (has_8 && (flags & src::kCarriersOut) && s.main_rows >= 9 && s.main_rows <= 99)
            s.merge_state = kMergeRequested;
        if (mask)
            s.last_carrier_mask = mask;
        SlotList list;
        scan_slots(record, 2, list, mask, summary);
        take_slot_1(main_pair, list, summary, true);
        if (list.count >= 1)
            write_slots(list, kCarrierSlots, summary,
                        [&](int j, uint8_t v) { rec.set_slot_sys2(j, v); });
        rec.set_carriers(2, mask);
        rec.set_carrier_mode(2, mode);
    }

    // A row with slot lists always names system 1's main carrier in slot 1; it is not range
    // tested here, so a main carrier 8 gives 7.
    if ((summary & slot_summary::kListsPresent) && rec.slot_sys1(1) == 0 && first_carrier != 0) {
        rec.set_slot_sys1(1, static_cast<uint8_t>(first_carrier - 1));
        if (first_carrier == 1)
            summary |= 1;
    }
    rec.set_slot_summary(summary);

    // System 3 exists only in rows that have its extension, and only long records name it.
    if (w.source.record_size == static_cast<int32_t>(carrier_rec::kLongRecord) &&
        w.source.row_length > kShortRow && !(row[src::kSys3NoCarriers] & src::kSys3NoCarriersBit)) {
        rec.set_carriers(3, pair_mask(record[carrier_rec::main_pair(3)]));
        rec.set_carrier_mode(3, mode);
    }
}

void track_carriers(ControlState &s, uint8_t mask) {
    uint8_t fresh = static_cast<uint8_t>(mask & ~s.carriers_used);
    s.carriers_used |= fresh;
    // Carriers first used when an odd number of rows is written go into the direction mask;
    // the count alternates from row to row, so a mask takes the place of a test.
    s.carriers_init_dir |= static_cast<uint8_t>(fresh & mask_if<uint8_t>(s.rows_written % 2 != 0));
}

void mark_first_take_out_8(ControlState &s, ControlRow rec) {
    if (s.merge_state != kMergeNone)
        return;
    const uint8_t eight = kCarrier8;
    bool takes_out_8 = false;
    for (int sys = 1; sys <= 2; ++sys)
        if ((rec.carriers(sys) & eight) && (rec.carrier_mode(sys) & carrier_mode::kTakeOutBit))
            takes_out_8 = true;
    if (!takes_out_8)
        return;
    s.merge_state = kMergeFirstTakeOut8;
    if ((s.carriers_used & static_cast<uint8_t>(~eight)) == 0)
        rec.byte(row::kFirstTakeOut8) = 1;
}

}  // namespace tarvo
