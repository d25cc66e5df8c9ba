/*
 * Turns the raw bytes of one 182-byte control record into either a single line of text or a Node
 * tree. A caller takes the count from the image, gets a pointer to a record by index, and passes
 * that pointer to one of the two formatters. Both read through the same offsets, list reader and
 * copy check, so a change to those shows in both outputs. The line leaves out optional parts that
 * are zero, while the tree has the same fields for each record. Nothing here checks bounds, so the
 * image must already fit the layout.
 */
#include "inspect/single_decode.h"

#include <cstdio>
#include <vector>

#include "inspect/control_decode.h"
#include "inspect/single_layout.h"

namespace kolvar::inspect {

namespace {

// Pads with zeros to at least digits places and never cuts a wider value: 10 with 2 digits gives
// "0a".
std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", digits, v);
    return buf;
}

// A colour or carrier list: its numbers up to the first zero byte.
std::vector<int> list_at(const uint8_t *rec, size_t off, size_t size) {
    std::vector<int> v;
    // The size test comes first, so a full list with no zero byte stops at its own end. Bytes 3,
    // 1, 0, 5 give {3, 1}.
    for (size_t i = 0; i < size && rec[off + i]; ++i)
        v.push_back(rec[off + i]);
    return v;
}
std::vector<int> colours_at(const uint8_t *rec, size_t off) {
    return list_at(rec, off, single::kColourListSize);
}

// These offsets also serve as the printed names, and their order here is the order of output.
constexpr size_t kSettings[] = {
    single::kSetting156,     single::kSetting156 + 1, single::kSetting156 + 2,
    single::kSetting156 + 3, single::kSetting156 + 4, single::kSetting161,
    single::kSetting167,     single::kSetting168,     single::kSetting169,
    single::kSetting171,     single::kSetting174,
};

// Where each field held twice lies first and second, and how long it is.
struct Copy {
    size_t first, second, size;
};
constexpr Copy kCopies[] = {
    {single::kPixelRowBed1, single::kPixelRowBed1Copy, 2},
    {single::kActionBed1, single::kActionBed1Copy, 1},
    {single::kColoursABed1, single::kColoursABed1Copy, single::kColourListSize},
    {single::kColoursBBed1, single::kColoursBBed1Copy, single::kColourListSize},
    {single::kCarrierList, single::kCarrierListCopy, single::kCarrierListSize},
    {single::kActionBed0, single::kActionBed0Copy, 1},
    {single::kColoursBBed0, single::kColoursBBed0Copy, single::kColourListSize},
    {single::kColoursABed0, single::kColoursABed0Copy, single::kColourListSize},
    {single::kPixelRowBed0, single::kPixelRowBed0Copy, 2},
};

// Compares the full stored length, including list bytes after the first zero, so two lists that
// print alike can still count as different.
bool copies_match(const uint8_t *rec) {
    for (const Copy &c : kCopies)
        for (size_t i = 0; i < c.size; ++i)
            if (rec[c.first + i] != rec[c.second + i])
                return false;
    return true;
}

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

}  // namespace

// Needs at least four bytes in b, as the count is read from offsets 2 and 3.
size_t single_record_count(const tarvo::Bytes &b) {
    return tarvo::u16le(b.data() + single::kCountOffset);
}

// The result points into b, so it is good only while b lives and keeps its storage. Record 2
// starts at 4 + 182 * 2 = 368.
const uint8_t *single_record_at(const tarvo::Bytes &b, size_t i) {
    return b.data() + single::kRecordsOffset + single::kRecordSize * i;
}

// The subtraction is unsigned, so b must be long enough for its stated count. With 3 records and
// 600 bytes, 600 - (4 + 546) leaves 50.
size_t single_trailing_bytes(const tarvo::Bytes &b) {
    return b.size() - (single::kRecordsOffset + single::kRecordSize * single_record_count(b));
}

std::string single_record_line(const uint8_t *rec, size_t number) {
    std::string s = "record " + std::to_string(number) + ":";
    s += " bed1 L" + std::to_string(tarvo::u16le(rec + single::kPixelRowBed1)) + " a" +
         std::to_string(rec[single::kActionBed1]) + " A" +
         join(colours_at(rec, single::kColoursABed1)) + " B" +
         join(colours_at(rec, single::kColoursBBed1));
    s += " | bed0 L" + std::to_string(tarvo::u16le(rec + single::kPixelRowBed0)) + " a" +
         std::to_string(rec[single::kActionBed0]) + " A" +
         join(colours_at(rec, single::kColoursABed0)) + " B" +
         join(colours_at(rec, single::kColoursBBed0));
    s += " | carriers " + join(list_at(rec, single::kCarrierList, single::kCarrierListSize));
    if (rec[single::kCarrierMode])
        s += std::string(" ") + mode_name(rec[single::kCarrierMode]);
    s += " | word " + hex(rec[single::kRowWordClass], 2) + "/" + hex(rec[single::kRowWordCode], 2);
    // The labels 2, 3, 6 and 7 are byte offsets written by hand, so they must follow any change in
    // the layout header.
    s += " | set 2:" + std::to_string(rec[single::kFirstTakeOut8]) +
         " 3:" + std::to_string(rec[single::kSetting110]) +
         " 6:" + std::to_string(rec[single::kSetting105]) +
         " 7:" + std::to_string(rec[single::kSetting106]);
    for (size_t off : kSettings)
        s += " " + std::to_string(off) + ":" + std::to_string(rec[off]);
    // Either value being nonzero brings out both. The marks are big-endian, unlike the other
    // 16-bit fields: bytes 01 80 print as "0180".
    if (rec[single::kSlotCode] || tarvo::u16be(rec + single::kGroupMarks))
        s += " | slot " + hex(rec[single::kSlotCode], 2) + " marks " +
             hex(tarvo::u16be(rec + single::kGroupMarks), 4);
    uint16_t start = tarvo::u16le(rec + single::kLoopStart);
    uint16_t end = tarvo::u16le(rec + single::kLoopEnd);
    uint16_t repeat = tarvo::u16le(rec + single::kLoopRepeat);
    // One nonzero value is enough to print all three: start 2, end 5, repeat 3 gives "loop 2..5
    // x3".
    if (start || end || repeat)
        s += " | loop " + std::to_string(start) + ".." + std::to_string(end) + " x" +
             std::to_string(repeat);
    if (rec[single::kEndMark])
        s += " | end";
    if (!copies_match(rec))
        s += " | COPIES DIFFER";
    return s;
}

Node single_record_node(const uint8_t *rec, size_t number) {
    Node n;
    n.add("record", static_cast<long long>(number));
    n.add("pixel_row_bed1", tarvo::u16le(rec + single::kPixelRowBed1));
    n.add("action_bed1", rec[single::kActionBed1]);
    n.add("colours_a_bed1", Node::numbers(colours_at(rec, single::kColoursABed1)));
    n.add("colours_b_bed1", Node::numbers(colours_at(rec, single::kColoursBBed1)));
    n.add("pixel_row_bed0", tarvo::u16le(rec + single::kPixelRowBed0));
    n.add("action_bed0", rec[single::kActionBed0]);
    n.add("colours_a_bed0", Node::numbers(colours_at(rec, single::kColoursABed0)));
    n.add("colours_b_bed0", Node::numbers(colours_at(rec, single::kColoursBBed0)));
    n.add("carriers", Node::numbers(list_at(rec, single::kCarrierList, single::kCarrierListSize)));
    n.add("carrier_mode", rec[single::kCarrierMode]);
    n.add("first_take_out_8", rec[single::kFirstTakeOut8]);
    // This reference points into the fields vector of n, where a later add may move the elements,
    // so settings is filled completely before n grows again.
    Node &settings = n.add("settings", Node{});
    for (size_t off : {single::kSetting110, single::kSetting105, single::kSetting106})
        settings.add(std::to_string(off), rec[off]);
    for (size_t off : kSettings)
        settings.add(std::to_string(off), rec[off]);
    n.add("row_word_class", rec[single::kRowWordClass]);
    n.add("row_word_code", rec[single::kRowWordCode]);
    n.add("slot_code", rec[single::kSlotCode]);
    n.add("group_marks", tarvo::u16be(rec + single::kGroupMarks));
    n.add("end_mark", rec[single::kEndMark]);
    n.add("loop_start", tarvo::u16le(rec + single::kLoopStart));
    n.add("loop_end", tarvo::u16le(rec + single::kLoopEnd));
    n.add("loop_repeat", tarvo::u16le(rec + single::kLoopRepeat));
    // Node has no boolean kind, so the result is stored as 1 or 0.
    n.add("copies_match", copies_match(rec) ? 1 : 0);
    return n;
}

}  // namespace kolvar::inspect
