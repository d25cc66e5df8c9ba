/*
 * Turns one row of a two-system control file into three forms: a compact table line, a field tree
 * for JSON, and a flat list of labelled values. All three read the row through the same accessors
 * and share the small helpers that turn masks and codes into text. The table line leaves out most
 * of what is zero, while the tree and the field list keep the same shape for every row. Nothing
 * here checks the length of the row's bytes, so the caller must pass a row that lies wholly inside
 * the file image.
 */
#include "decode/control_decode.h"

#include <cstdio>

namespace kolvar::inspect {

using tarvo::ConstControlRow;
namespace row = tarvo::row;

namespace {

// The row setting bytes, in file order, each by the byte that holds it.
constexpr size_t kSettings[] = {
    row::kSetting92Sys1,   row::kSetting93,        row::kSetting94,      row::kSetting95Copy94,
    row::kSetting96Copy94, row::kSetting97,        row::kSetting102Sys2, row::kSetting103Held92,
    row::kSetting105,      row::kSetting106,       row::kSetting107,     row::kSetting108,
    row::kSetting110,      row::kSetting112Copy94, row::kSetting119,     row::kSetting120,
};

// A slot byte holds two carriers as carrier number - 1: the first in its low half, the second
// in its high half (a high half of 0 means no second carrier).
std::string slot_text(uint8_t b) {
    // 0x42 gives "3+5": low half 2 is carrier 3, high half 4 is carrier 5. A zero byte would read
    // as "1", so callers test for zero first and treat it as an empty slot.
    std::string s = std::to_string((b & 0x0F) + 1);
    if (b >> 4)
        s += "+" + std::to_string((b >> 4) + 1);
    return s;
}

// Byte 60 holds the take-out mark of system 1, not a pattern line of system 4.
bool has_take_out_mark(const ConstControlRow &r) {
    // The byte after the mark must be zero as well; with any other value there, the pair is still
    // read as a pattern line.
    return r.byte(tarvo::kTakeOutMarkByte) == tarvo::kTakeOutMark &&
           r.byte(tarvo::kTakeOutMarkByte + 1) == 0;
}

// A stamp or mark byte: hex, or "-" when it is not set.
std::string mark_text(uint8_t b) {
    return b ? hex(b, 2) : "-";
}

}  // namespace

// Walks the bits upwards, so the list is ascending: 0x8002 gives 1 and 15, while 0x0001 gives an
// empty list.
std::vector<int> colours_of(uint16_t mask) {
    std::vector<int> v;
    for (int c = 1; c <= 15; ++c)
        if (mask & (1u << c))
            v.push_back(c);
    return v;
}

// The lowest carrier has the highest bit, so 0xA0 gives 1 and 3. The order of the result comes
// from n, not from the bit positions.
std::vector<int> carriers_of(uint8_t mask) {
    std::vector<int> v;
    for (int n = 1; n <= 8; ++n)
        if (mask & tarvo::carrier_bit(n))
            v.push_back(n);
    return v;
}

// A code outside the four known ones is kept as hex, so an unexpected value still shows in the
// report instead of stopping it.
std::string carrier_mode_name(uint8_t code) {
    switch (code) {
        case tarvo::carrier_mode::kPlain:
            return "plain";
        case tarvo::carrier_mode::kPlainMarked:
            return "marked";
        case tarvo::carrier_mode::kBringIn:
            return "in";
        case tarvo::carrier_mode::kTakeOut:
            return "out";
        default:
            return "0x" + hex(code, 2);
    }
}

std::string join(const std::vector<int> &v) {
    if (v.empty())
        return "-";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i)
            s += ',';
        s += std::to_string(v[i]);
    }
    return s;
}

std::string bed_text(int system, int bed, int line, int action, int action_copy, uint16_t select_a,
                     uint16_t select_b) {
    std::string s = (system ? "s" + std::to_string(system) + " " : std::string()) + "bed" +
                    std::to_string(bed) + " line " + std::to_string(line) + " act " +
                    std::to_string(action);
    // The copy is written only when it disagrees, so an action without a slash means that both
    // values are equal.
    if (action_copy != action)
        s += "/" + std::to_string(action_copy);
    s += " A:" + join(colours_of(select_a)) + " B:" + join(colours_of(select_b));
    return s;
}

// Builds the line from left to right in a fixed order: needle blocks, carriers, slots, settings,
// marks, word, main row and loop. The flags any_block and any_carrier choose the separators and
// tell whether a placeholder is needed.
std::string control_row_line(const ConstControlRow &r, size_t number) {
    std::string s = "row " + std::to_string(number) + ":";
    bool take_out_mark = has_take_out_mark(r);
    bool any_block = false;
    for (int k = 0; k < tarvo::kSystemBedBlocks; ++k) {
        int line = r.pattern_line(k);
        // The mark shares its bytes with the pattern line of block 6. Clearing the line here keeps
        // the mark from being printed as a line number, and keeps an otherwise empty block 6 out
        // of the output; the mark itself appears under "marks".
        if (k == 6 && take_out_mark)
            line = 0;
        // A block is dropped only when all five values are zero, so a lone action copy or
        // selection mask is still shown.
        if (!line && !r.action(k) && !r.action_copy(k) && !r.select_a(k) && !r.select_b(k))
            continue;
        s += std::string(any_block ? " |" : "") + " " +
             bed_text(tarvo::block_system(k), tarvo::block_bed(k), line, r.action(k),
                      r.action_copy(k), r.select_a(k), r.select_b(k));
        any_block = true;
    }
    if (!any_block)
        s += " no needles";
    s += " | carriers";
    bool any_carrier = false;
    for (int sys = 1; sys <= 3; ++sys) {
        // A mode without carriers still gets its entry: the empty list is written as "-" and the
        // mode name follows it.
        if (!r.carriers(sys) && !r.carrier_mode(sys))
            continue;
        s += std::string(any_carrier ? "," : "") + " s" + std::to_string(sys) + " " +
             join(carriers_of(r.carriers(sys)));
        if (r.carrier_mode(sys))
            s += " " + carrier_mode_name(r.carrier_mode(sys));
        any_carrier = true;
    }
    if (!any_carrier)
        s += " -";
    // The summary byte decides whether the slot section appears at all. With a summary of zero the
    // slot bytes are not shown here, though control_row_fields lists them in any case.
    if (r.slot_summary()) {
        s += " | slots";
        for (int j = 1; j <= 8; ++j)
            if (r.slot_sys1(j))
                s += " " + std::to_string(j) + "=" + slot_text(r.slot_sys1(j));
        // Slots of system 2 continue the numbering of system 1, so its slot 3 is printed as 11.
        for (int j = 1; j <= 8; ++j)
            if (r.slot_sys2(j))
                s += " " + std::to_string(j + 8) + "=" + slot_text(r.slot_sys2(j));
        s += " summary=" + hex(r.slot_summary(), 2);
    }
    s += " | settings";
    // Settings are printed even when zero, in decimal and labelled by byte offset, so this section
    // has the same entries in every row.
    for (size_t off : kSettings)
        s += " " + std::to_string(off) + "=" + std::to_string(r.byte(off));
    std::string marks;
    if (take_out_mark)
        marks += " 60=" + hex(tarvo::kTakeOutMark, 2);
    for (size_t off : {row::kKeptMark98, row::kFirstTakeOut8, row::kKeptMark116})
        if (r.byte(off))
            marks += " " + std::to_string(off) + "=" + hex(r.byte(off), 2);
    if (!marks.empty())
        s += " | marks" + marks;
    s += " | word " + hex(r.row_word(), 4);
    if (r.row_number())
        s += " | main row " + std::to_string(r.row_number());
    // With an end row the loop reads as a range, such as "loop 3..10 x4". If only the start or the
    // count is set, it reads "loop back 3 x4", so a partly filled loop remains visible.
    if (r.loop_end_row())
        s += " | loop " + std::to_string(r.loop_back()) + ".." + std::to_string(r.loop_end_row()) +
             " x" + std::to_string(r.repeat_count());
    else if (r.loop_back() || r.repeat_count())
        s += " | loop back " + std::to_string(r.loop_back()) + " x" +
             std::to_string(r.repeat_count());
    return s;
}

// Builds the tree with every block, system and slot present, even when zero. Values stay numeric
// beside their decoded lists, and pattern_line is the stored value: the take-out mark is not
// masked out of block 6 as it is in the table line.
Node control_row_node(const ConstControlRow &r, size_t number) {
    Node n;
    n.add("row", static_cast<long long>(number));
    // The reference points into n, so the list is filled completely before the next member is
    // added to n. The carriers and settings below follow the same order.
    Node &blocks = n.add("blocks", Node::array());
    for (int k = 0; k < tarvo::kSystemBedBlocks; ++k) {
        Node b;
        b.add("block", k);
        b.add("system", tarvo::block_system(k));
        b.add("bed", tarvo::block_bed(k));
        b.add("pattern_line", r.pattern_line(k));
        b.add("action", r.action(k));
        b.add("action_copy", r.action_copy(k));
        b.add("select_a", r.select_a(k));
        b.add("colours_a", Node::numbers(colours_of(r.select_a(k))));
        b.add("select_b", r.select_b(k));
        b.add("colours_b", Node::numbers(colours_of(r.select_b(k))));
        blocks.items.push_back(std::move(b));
    }
    Node &carriers = n.add("carriers", Node::array());
    for (int sys = 1; sys <= 3; ++sys) {
        Node c;
        c.add("system", sys);
        c.add("mask", r.carriers(sys));
        c.add("carriers", Node::numbers(carriers_of(r.carriers(sys))));
        c.add("mode", r.carrier_mode(sys));
        c.add("mode_name", Node::string(carrier_mode_name(r.carrier_mode(sys))));
        carriers.items.push_back(std::move(c));
    }
    std::vector<int> s1, s2;
    for (int j = 1; j <= 8; ++j) {
        s1.push_back(r.slot_sys1(j));
        s2.push_back(r.slot_sys2(j));
    }
    n.add("slot_summary", r.slot_summary());
    n.add("slots_sys1", Node::numbers(s1));
    n.add("slots_sys2", Node::numbers(s2));
    Node &settings = n.add("settings", Node{});
    for (size_t off : kSettings)
        settings.add(std::to_string(off), r.byte(off));
    n.add("stamp_98", r.byte(row::kKeptMark98));
    n.add("first_take_out_8", r.byte(row::kFirstTakeOut8));
    n.add("stamp_116", r.byte(row::kKeptMark116));
    n.add("row_word", r.row_word());
    n.add("row_number", r.row_number());
    n.add("loop_back", r.loop_back());
    n.add("loop_end_row", r.loop_end_row());
    n.add("repeat_count", r.repeat_count());
    return n;
}

// Emits the same labels in the same order for every row, writing "-" or 0 where nothing is set.
// The comparison in diff_control pairs two lists by index, so an entry that appeared only under
// some condition would shift all later ones against the wrong partner.
std::vector<TableField> control_row_fields(const ConstControlRow &r) {
    std::vector<TableField> f;
    bool take_out_mark = has_take_out_mark(r);
    for (int k = 0; k < tarvo::kSystemBedBlocks; ++k) {
        std::string at = "s" + std::to_string(tarvo::block_system(k)) + " bed" +
                         std::to_string(tarvo::block_bed(k)) + " ";
        // Same masking as in control_row_line: a take-out mark is reported as "mark 60" further
        // down, not as a line of block 6.
        int line = k == 6 && take_out_mark ? 0 : r.pattern_line(k);
        std::string act = std::to_string(r.action(k));
        if (r.action_copy(k) != r.action(k))
            act += "/" + std::to_string(r.action_copy(k));
        f.push_back({at + "line ", std::to_string(line)});
        f.push_back({at + "act ", act});
        f.push_back({at + "A: ", join(colours_of(r.select_a(k)))});
        f.push_back({at + "B: ", join(colours_of(r.select_b(k)))});
    }
    for (int sys = 1; sys <= 3; ++sys) {
        std::string v = join(carriers_of(r.carriers(sys)));
        if (r.carrier_mode(sys))
            v += " " + carrier_mode_name(r.carrier_mode(sys));
        f.push_back({"carriers s" + std::to_string(sys) + ": ", v});
    }
    for (int j = 1; j <= 16; ++j) {
        // Slots 1 to 8 come from system 1 and 9 to 16 from system 2, so slot 9 reads slot_sys2(1).
        // The summary byte plays no part here.
        uint8_t b = j <= 8 ? r.slot_sys1(j) : r.slot_sys2(j - 8);
        f.push_back({"slot " + std::to_string(j) + ": ", b ? slot_text(b) : "-"});
    }
    f.push_back({"slot summary: ", mark_text(r.slot_summary())});
    for (size_t off : kSettings)
        f.push_back({"setting " + std::to_string(off) + ": ", std::to_string(r.byte(off))});
    f.push_back({"mark 60: ", take_out_mark ? hex(tarvo::kTakeOutMark, 2) : "-"});
    for (size_t off : {row::kKeptMark98, row::kFirstTakeOut8, row::kKeptMark116})
        f.push_back({"mark " + std::to_string(off) + ": ", mark_text(r.byte(off))});
    f.push_back({"word ", hex(r.row_word(), 4)});
    f.push_back({"main row ", r.row_number() ? std::to_string(r.row_number()) : "-"});
    // Stays "-" only when end row, start and count are all zero; otherwise it uses the two forms
    // of the table line without the leading word.
    std::string loop = "-";
    if (r.loop_end_row())
        loop = std::to_string(r.loop_back()) + ".." + std::to_string(r.loop_end_row()) + " x" +
               std::to_string(r.repeat_count());
    else if (r.loop_back() || r.repeat_count())
        loop = "back " + std::to_string(r.loop_back()) + " x" + std::to_string(r.repeat_count());
    f.push_back({"loop ", loop});
    return f;
}

}  // namespace kolvar::inspect
