/*
 * Turns one pass record into three views: a line of text, a node tree and a flat list of labelled
 * fields. All three go through single_beds, which pairs each bed with the offsets of its action
 * and colour lists, and share the helpers for zero-terminated lists, the carrier mode and the
 * check of the copies, so a change in a helper reaches every view. A caller takes the count first,
 * then reads records by index below it, then formats them.
 */
#include "decode/single_decode.h"

#include <cstdio>
#include <span>
#include <vector>

#include "decode/control_decode.h"

namespace kolvar::inspect {

using tarvo::PassRecord;
namespace pr = tarvo::pass_record;

namespace {

// A colour or carrier list: its numbers up to the first zero byte.
std::vector<int> numbers(std::span<const uint8_t> list) {
    // The bytes 3, 5, 0, 7 give 3 and 5; a list without a zero byte is taken whole, and one that
    // starts with zero is empty.
    std::vector<int> v;
    for (uint8_t n : list) {
        if (!n)
            break;
        v.push_back(n);
    }
    return v;
}

// The row setting bytes of a record that copy a control row's, in record order.
constexpr size_t kSettings[] = {
    pr::kRowSetting110,         pr::kRowSetting105,         pr::kRowSetting106,
    pr::kRowSetting92,          pr::kRowSettings93To96,     pr::kRowSettings93To96 + 1,
    pr::kRowSettings93To96 + 2, pr::kRowSettings93To96 + 3, pr::kRowSetting108,
    pr::kRowSetting112,         pr::kRowSetting97,          pr::kRowSetting120,
    pr::kRowSetting107,         pr::kRowSetting119,
};

// Whether every field held twice has its second copy equal to its first.
bool copies_match(const PassRecord &rec) {
    // The copies are made afresh in a scratch record. If that changes no byte, they already agreed
    // with their originals; rec itself stays as it was.
    PassRecord copied = rec;
    tarvo::make_record_copies(copied);
    return copied.bytes == rec.bytes;
}

// A value above 2 gives "?" instead of failing; the node carries the raw number beside the name.
const char *mode_name(uint8_t m) {
    switch (m) {
        case 0:
            return "plain";
        case 1:
            return "in";
        case 2:
            return "out";
        default:
            return "?";
    }
}

// A colour list as the selection mask it was made from.
uint16_t mask_of(std::span<const uint8_t> list) {
    // Colour c sets bit c, so the list 1, 3 gives 0x000A. Order and duplicates are lost, and a
    // colour above 15 is left out because the mask has 16 bits.
    uint16_t m = 0;
    for (int c : numbers(list))
        if (c <= 15)
            m = static_cast<uint16_t>(m | (1u << c));
    return m;
}

std::string bed(const PassRecord &rec, const SingleBed &b) {
    // The colour lists go in as masks, so neither their stored order nor a colour above 15 reaches
    // this text. The node and the field list are built from the lists themselves.
    return bed_text(0, b.bed, b.line, rec[b.action], rec[b.action],
                    mask_of(rec.colours(b.colours_a)), mask_of(rec.colours(b.colours_b)));
}

}  // namespace

// Apart from the bed number and the line, the members are offsets and not values, so a SingleBed
// is of use only together with a record.
std::array<SingleBed, 2> single_beds(const PassRecord &rec) {
    return {{
        {1, rec.pixel_row_bed1(), pr::kActionBed1, pr::kColoursABed1, pr::kColoursBBed1},
        {0, rec.pixel_row_bed0(), pr::kActionBed0, pr::kColoursABed0, pr::kColoursBBed0},
    }};
}

size_t single_record_count(const tarvo::Bytes &b) {
    return tarvo::u16le(b.data() + tarvo::single_file::kRecordCount);
}

PassRecord single_record_at(const tarvo::Bytes &b, size_t i) {
    // The size of a control file with i records is also the offset of record i counted from 0. i
    // must be below the record count.
    return PassRecord::read(b.data() + tarvo::single_control_size(i));
}

size_t single_trailing_bytes(const tarvo::Bytes &b) {
    // The subtraction is unsigned, so the image must be at least as long as the size worked out
    // from its record count.
    return b.size() - tarvo::single_control_size(single_record_count(b));
}

std::string single_record_line(const PassRecord &rec, size_t number) {
    std::string s = "record " + std::to_string(number) + ": ";
    const char *separator = "";
    for (const SingleBed &b : single_beds(rec)) {
        s += separator + bed(rec, b);
        separator = " | ";
    }
    s += " | carriers " + join(numbers(rec.carrier_list()));
    // Mode 0 adds no word here, so "plain" shows up in the node but not in this line.
    if (rec[pr::kCarrierMode])
        s += std::string(" ") + mode_name(rec[pr::kCarrierMode]);
    s += " | settings";
    for (size_t off : kSettings)
        s += " " + std::to_string(off) + "=" + std::to_string(rec[off]);
    if (rec[pr::kFirstTakeOut8])
        s += " | marks 2=" + hex(rec[pr::kFirstTakeOut8], 2);
    s += " | word " + hex(rec[pr::kRowWordClass], 2) + "/" + hex(rec[pr::kRowWordCode], 2);
    // Either value being nonzero brings out both, so a zero can stand beside the other.
    if (rec[pr::kSlotCode] || rec.group_marks())
        s += " | slots code=" + hex(rec[pr::kSlotCode], 2) + " groups=" + hex(rec.group_marks(), 4);
    // One nonzero loop field is enough to show all three: start 0, end 5 and repeat 0 read "0..5
    // x0".
    if (rec.loop_start() || rec.loop_end() || rec.loop_repeat())
        s += " | loop " + std::to_string(rec.loop_start()) + ".." + std::to_string(rec.loop_end()) +
             " x" + std::to_string(rec.loop_repeat());
    if (rec[pr::kEndMark])
        s += " | end";
    if (!copies_match(rec))
        s += " | COPIES DIFFER";
    return s;
}

Node single_record_node(const PassRecord &rec, size_t number) {
    // The same names as the fields of a two-system row where the record holds the same thing.
    Node n;
    n.add("record", static_cast<long long>(number));
    // The beds are filled in before anything more is added to n, so the reference from add isn't
    // used after a later add to the same node.
    Node &beds = n.add("beds", Node::array());
    for (const SingleBed &b : single_beds(rec)) {
        Node e;
        e.add("bed", b.bed);
        e.add("pattern_line", b.line);
        e.add("action", rec[b.action]);
        e.add("colours_a", Node::numbers(numbers(rec.colours(b.colours_a))));
        e.add("colours_b", Node::numbers(numbers(rec.colours(b.colours_b))));
        beds.items.push_back(std::move(e));
    }
    Node &carriers = n.add("carriers", Node{});
    carriers.add("carriers", Node::numbers(numbers(rec.carrier_list())));
    carriers.add("mode", rec[pr::kCarrierMode]);
    carriers.add("mode_name", Node::string(mode_name(rec[pr::kCarrierMode])));
    n.add("first_take_out_8", rec[pr::kFirstTakeOut8]);
    Node &settings = n.add("settings", Node{});
    for (size_t off : kSettings)
        settings.add(std::to_string(off), rec[off]);
    n.add("row_word_class", rec[pr::kRowWordClass]);
    n.add("row_word_code", rec[pr::kRowWordCode]);
    n.add("slot_code", rec[pr::kSlotCode]);
    n.add("group_marks", rec.group_marks());
    n.add("end_mark", rec[pr::kEndMark]);
    n.add("loop_start", rec.loop_start());
    n.add("loop_end", rec.loop_end());
    n.add("loop_repeat", rec.loop_repeat());
    n.add("copies_match", copies_match(rec) ? 1 : 0);
    return n;
}

// The number and order of entries don't depend on the values: what single_record_line leaves out,
// such as an unused loop, stands here as "-". Two records can therefore be compared entry by
// entry.
std::vector<TableField> single_record_fields(const PassRecord &rec) {
    std::vector<TableField> f;
    for (const SingleBed &b : single_beds(rec)) {
        std::string at = "bed" + std::to_string(b.bed) + " ";
        f.push_back({at + "line ", std::to_string(b.line)});
        f.push_back({at + "act ", std::to_string(rec[b.action])});
        // The lists as they stand in the record, so that a change of order shows too.
        f.push_back({at + "A: ", join(numbers(rec.colours(b.colours_a)))});
        f.push_back({at + "B: ", join(numbers(rec.colours(b.colours_b)))});
    }
    std::string carriers = join(numbers(rec.carrier_list()));
    if (rec[pr::kCarrierMode])
        carriers += std::string(" ") + mode_name(rec[pr::kCarrierMode]);
    f.push_back({"carriers: ", carriers});
    for (size_t off : kSettings)
        f.push_back({"setting " + std::to_string(off) + ": ", std::to_string(rec[off])});
    f.push_back({"mark 2: ", rec[pr::kFirstTakeOut8] ? hex(rec[pr::kFirstTakeOut8], 2) : "-"});
    f.push_back({"word ", hex(rec[pr::kRowWordClass], 2) + "/" + hex(rec[pr::kRowWordCode], 2)});
    f.push_back({"slots: ",
                 rec[pr::kSlotCode] || rec.group_marks()
                     ? "code=" + hex(rec[pr::kSlotCode], 2) + " groups=" + hex(rec.group_marks(), 4)
                     : "-"});
    f.push_back({"loop ", rec.loop_start() || rec.loop_end() || rec.loop_repeat()
                              ? std::to_string(rec.loop_start()) + ".." +
                                    std::to_string(rec.loop_end()) + " x" +
                                    std::to_string(rec.loop_repeat())
                              : "-"});
    // The byte itself is given, so two different nonzero end marks can be told apart, which the
    // "end" of the text line doesn't allow.
    f.push_back({"end: ", rec[pr::kEndMark] ? hex(rec[pr::kEndMark], 2) : "-"});
    f.push_back({"copies: ", copies_match(rec) ? "match" : "DIFFER"});
    return f;
}

}  // namespace kolvar::inspect
