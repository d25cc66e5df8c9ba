/*
 * Lists a source program as text or JSON: its blocks, the place where reading stops, and its rows
 * with what a conversion does with each. list_source has read_source_image fill one Source from
 * the image; the writers for text and nodes then only read it, so both forms rest on the same
 * scan. Within that reading the block scan must precede collect_rows, which replays the
 * conversion's row walk over the blocks and tables found. Row numbers shown to the user are
 * positions in Source::rows counted from 1, across main and module runs alike.
 */
#include "decode/source_listing.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/conversion.h"
#include "decode/control_decode.h"
#include "decode/node.h"
#include "pattern/pattern_writer.h"
#include "records/source_blocks.h"
#include "records/source_row.h"
#include "source/block_scanner.h"

namespace kolvar::inspect {

using tarvo::BlockKind;
using tarvo::Bytes;
using tarvo::ByteSlice;
using tarvo::FoundBlock;
namespace src = tarvo::src;
namespace carrier_rec = tarvo::carrier_rec;

namespace {

std::string at(size_t offset) {
    return "0x" + hex(static_cast<unsigned>(offset), 4);
}

// Colours 1 to 8 of a source selection: bit i is colour i + 1.
std::vector<int> source_colours(uint8_t mask) {
    // Mask 0x05 gives colours 1 and 3. The bits are tried from the lowest up, so the list is
    // ascending.
    std::vector<int> v;
    for (int i = 0; i < 8; ++i)
        if (mask & (1u << i))
            v.push_back(i + 1);
    return v;
}

// The carriers of a carrier pair byte, ascending and without 0.
std::vector<int> pair_carriers(uint8_t pair) {
    // Two equal halves are kept as two entries: a pair that names carrier 3 twice gives 3, 3.
    std::vector<int> v;
    for (int n : {tarvo::first_carrier_of(pair), tarvo::second_carrier_of(pair)})
        if (n)
            v.push_back(n);
    std::sort(v.begin(), v.end());
    return v;
}

// Carriers 5 and 2 read "2+5" whichever comes first in the byte; a single carrier reads as its
// number, and an empty pair as "-".
std::string pair_text(uint8_t pair) {
    std::vector<int> v = pair_carriers(pair);
    if (v.empty())
        return "-";
    std::string s = std::to_string(v[0]);
    if (v.size() > 1)
        s += "+" + std::to_string(v[1]);
    return s;
}

// What the row walk of the conversion does with a main row.
enum class Walk { kWritten, kSkips, kSkipped, kMerges, kNotWalked };

// One row of a row run, main or module. walk and main_row carry meaning for main rows only: a
// module row keeps the default kWritten, so main has to be tested before walk is used.
struct ListedRow {
    size_t offset = 0;
    int length = 0;
    bool main = false;
    int module = 0;      // the module a module row belongs to, 0 when passed over
    int module_row = 0;  // from 1
    Walk walk = Walk::kWritten;
    int main_row = 0;  // the main row number the walk gives a written row
};

// read_source_image fills this in one go and the writers take it as const. The offsets in rows are
// positions in bytes, and module and parameter numbers used by rows are looked up in tables.
struct Source {
    ByteSlice bytes;
    tarvo::SourceTables tables;
    std::vector<FoundBlock> blocks;
    std::optional<tarvo::PatternRange> pattern;
    std::vector<ListedRow> rows;
    bool refused = false;
};

std::string block_name(const FoundBlock &b) {
    // With no default case, a compiler that checks switches can point out a block kind added
    // later; the return after the switch covers a value that matches no case.
    switch (b.kind) {
        case BlockKind::kMainRun:
            return "main row run";
        case BlockKind::kModule:
            return b.module ? "module " + std::to_string(b.module) : "module (passed over)";
        case BlockKind::kParameters:
            return "parameter block";
        case BlockKind::kCarriers:
            return "carrier block";
    }
    return {};
}

// These keys appear in the JSON, so programs that read it depend on them. The wording for people
// is in block_name and can change separately.
const char *block_key(BlockKind k) {
    switch (k) {
        case BlockKind::kMainRun:
            return "main_run";
        case BlockKind::kModule:
            return "module";
        case BlockKind::kParameters:
            return "parameters";
        case BlockKind::kCarriers:
            return "carriers";
    }
    return "";
}

// The result is null when the tables have no record for the row's number, so callers must test it
// before reading a pair.
const uint8_t *carrier_record_of(const Source &s, const uint8_t *row) {
    return s.tables.carrier_record(row[src::kCarrierRecord]);
}

// Whether the row walk drops this main row with the one written before it: carrier 8 taken out
// by system 2 while the main rows written so far are 9 to 99.
bool requests_merge(const Source &s, const uint8_t *row, int main_rows) {
    const uint8_t *rec = carrier_record_of(s, row);
    const uint8_t flags = row[src::kCarrierFlags];
    // The null test comes first because the pair is read from rec below. System 2 must also have
    // its carriers in use and the out flag must be set.
    if (!rec || (flags & src::kSys2NoCarriers) || !(flags & src::kCarriersOut))
        return false;
    const uint8_t pair = rec[carrier_rec::main_pair(2)];
    const bool has_8 = tarvo::first_carrier_of(pair) == 8 || tarvo::second_carrier_of(pair) == 8;
    // The count is of rows written before this one: 8 gives no merge, 9 and 99 allow it, and 100
    // doesn't.
    return has_8 && main_rows >= 9 && main_rows <= 99;
}

// Whether a row of module m, knitted after a main row, asks for a merge. The walk reads a
// module's rows with the main row run's row length.
bool module_asks_merge(const Source &s, int m, size_t row_length, int main_rows) {
    // Module 0 means that the row calls none; the upper limit keeps m within the numbered modules
    // before it serves as an index.
    if (m < 1 || m > tarvo::kMaxModules)
        return false;
    const tarvo::ModuleEntry &module = s.tables.modules[static_cast<size_t>(m)];
    if (!module.has_rows)
        return false;
    // One asking row is enough, and all rows are judged against the same main_rows. Only whole
    // rows count: 100 bytes at a row length of 30 give offsets 0, 30 and 60, as long as row_count
    // is at least 3. row_length must be above 0, since the loop steps and divides by it.
    bool asked = false;
    for (size_t at = 0; at + row_length <= module.rows.size() &&
                        at / row_length < static_cast<size_t>(module.row_count);
         at += row_length)
        asked = asked || requests_merge(s, module.rows.data() + at, main_rows);
    return asked;
}

// The rows of every row run in the order of the source, and what the walk does with the
// rows of the main row run it knits (the last one found).
void collect_rows(Source &s) {
    const FoundBlock *walked = nullptr;
    // Each later main run with rows replaces the earlier one, and empty runs are passed by: with
    // row counts 5, 3 and 0 the second run is walked. The pointer stays valid because s.blocks
    // isn't changed in this function.
    for (const FoundBlock &b : s.blocks)
        if (b.kind == BlockKind::kMainRun && b.count > 0)
            walked = &b;
    // Counts the main rows that stand so far: a written row adds one, and a merge takes the
    // previous one away.
    int main_rows = 0;
    bool skip_next = false;
    // A module row that asks for a merge has it done on the next main row translated.
    bool merge_asked = false;
    for (const FoundBlock &b : s.blocks) {
        if (b.kind != BlockKind::kMainRun && b.kind != BlockKind::kModule)
            continue;
        for (size_t i = 0; i < b.count; ++i) {
            ListedRow r;
            // With first = 100 and a unit of 30, the row at i = 2 starts at byte 160.
            r.offset = b.first + i * static_cast<size_t>(b.unit);
            r.length = b.unit;
            r.main = b.kind == BlockKind::kMainRun;
            r.module = b.module;
            r.module_row = static_cast<int>(i) + 1;
            // Runs are told apart by address, so two runs with the same size and count can't be
            // confused.
            if (r.main && &b != walked) {
                r.walk = Walk::kNotWalked;
            } else if (r.main) {
                const uint8_t *row = s.bytes.data() + r.offset;
                // This test comes first, so a skip bit or merge request in a skipped row has no
                // effect. It ends the skip after one row and leaves a merge asked for by a module
                // pending.
                if (skip_next) {
                    r.walk = Walk::kSkipped;
                    skip_next = false;
                } else if (row[src::kSkipTwoRows] & src::kSkipBit) {
                    // A row with the skip bit takes no number and drops the next one as well,
                    // without touching merge_asked, so a pending merge waits until both rows have
                    // gone by.
                    r.walk = Walk::kSkips;
                    skip_next = true;
                } else if (merge_asked || requests_merge(s, row, main_rows)) {
                    r.walk = Walk::kMerges;
                    merge_asked = false;
                    // The merging row isn't counted and the row written before it is taken back.
                    // With 12 rows written the count falls to 11, so the next written row gets
                    // number 12 again, while the earlier entry keeps its mark and number.
                    --main_rows;
                } else {
                    // The count goes up before it is used, so the first written row is number 1
                    // and the called module is judged with this row included.
                    r.main_row = ++main_rows;
                    merge_asked = module_asks_merge(s, row[src::kModuleCall] & src::kModuleMask,
                                                    static_cast<size_t>(b.unit), main_rows);
                }
            }
            s.rows.push_back(r);
        }
    }
}

Source read_source_image(const Bytes &image) {
    Source s;
    s.bytes = ByteSlice(image.data(), image.size());
    // scan_blocks needs a Conversion to work with. This one is dropped afterwards, and the reason
    // for a stop is worded by find_stop from the tables instead.
    tarvo::Conversion quiet;
    quiet.echo = false;
    // A scan that returns false doesn't end the listing: the pattern is still measured and rows
    // are collected from the blocks gathered, so a refused source can be inspected.
    s.refused = !tarvo::scan_blocks(quiet, s.bytes, s.tables, &s.blocks);
    s.pattern = tarvo::measure_pattern(s.bytes);
    // This has to follow the scan, because it reads both the block list and the module and carrier
    // tables.
    collect_rows(s);
    return s;
}

// --- one source row ---------------------------------------------------------------------

struct Triple {
    int system;
    int bed;
    size_t offset;
};
// The table's order is the order of the beds in the text and the JSON: by system, with bed 0
// before bed 1. has_triple must agree before an offset is used on a row.
constexpr Triple kTriples[] = {
    {1, 0, src::kSys1Bed0}, {1, 1, src::kSys1Bed1}, {2, 0, src::kSys2Bed0},
    {2, 1, src::kSys2Bed1}, {3, 0, src::kSys3Bed0}, {3, 1, src::kSys3Bed1},
};

// Systems 1 and 2 are taken as present in every row. A row no longer than kShortRow has no system
// 3, so the offsets of system 3 must not be read in it.
bool has_triple(const ListedRow &r, const Triple &t) {
    return t.system < 3 || r.length > tarvo::kShortRow;
}

bool bed_disabled(const uint8_t *row, int system, int bed) {
    // Only systems 1 and 2 have a disable bit here, so a bed of system 3 is never reported as off.
    if (system > 2)
        return false;
    const uint8_t bits = row[bed ? src::kDisableBed1 : src::kDisableBed0];
    return (bits & (system == 1 ? src::kDisableSys1 : src::kDisableSys2)) != 0;
}

// The step bits of one bed as "s1 +1, s2 -1", or "" for none.
std::string steps_text(const ListedRow &r, const uint8_t *row, int bed) {
    // The bits are independent and aren't added up: with both the plus 1 and the plus 2 bit of
    // system 1 set, the text is "s1 +1, s1 +2".
    const uint8_t b = row[bed ? src::kStepsBed1 : src::kStepsBed0];
    struct Step {
        uint8_t bit;
        const char *text;
    };
    static constexpr Step kSteps[] = {
        {src::kStepPlus1Sys1, "s1 +1"},  {src::kStepMinus1Sys1, "s1 -1"},
        {src::kStepPlus2Sys1, "s1 +2"},  {src::kStepPlus1Sys2, "s2 +1"},
        {src::kStepMinus1Sys2, "s2 -1"}, {src::kStepPlus2Sys2, "s2 +2"},
    };
    std::string s;
    for (const Step &st : kSteps)
        if (b & st.bit)
            s += std::string(s.empty() ? "" : ", ") + st.text;
    // System 3 keeps its step bits in separate bytes, one per bed, which may be read only in a row
    // longer than kShortRow.
    if (r.length > tarvo::kShortRow) {
        const uint8_t b3 = row[bed ? src::kSys3StepsBed1 : src::kSys3StepsBed0];
        if (b3 & src::kSys3StepPlus1)
            s += std::string(s.empty() ? "" : ", ") + "s3 +1";
        if (b3 & src::kSys3StepMinus1)
            s += std::string(s.empty() ? "" : ", ") + "s3 -1";
    }
    return s;
}

// The distance is put together from three bytes: the low one, the masked high one shifted up by 8,
// and a flag in the module call byte worth 4096. A low byte of 0x34 and a high part of 2 give 564,
// or 4660 with the flag set.
int loop_distance(const uint8_t *row) {
    return row[src::kDistanceLow] | ((row[src::kDistanceHigh] & src::kDistanceHighMask) << 8) |
           ((row[src::kModuleCall] & src::kDistanceBit12) ? 1 << 12 : 0);
}

// Holds the settings after masking and shifting, not the raw bytes. The numbers in the member
// names are the ones printed in the text and used as keys in the JSON.
struct Settings {
    int s92, s93, s93_fallback, s94, s105, s106, s107, s110;
    bool force_105_110;
    int word;
};

Settings settings_of(const uint8_t *row) {
    Settings t{};
    t.s92 = row[src::kSetting92] & src::kSetting92Mask;
    // This byte is shared: bits 4 to 6 hold setting 93, bits 1 and 2 hold setting 110, and the
    // force flag is read from it too. 0x52 gives 5 for setting 93 and 1 for setting 110.
    t.s93 = (row[src::kSettings93And110] >> 4) & 7;
    // The mask is applied before the shift, so it is written in the bit positions of the stored
    // byte.
    t.s93_fallback = (row[src::kSetting93Fallback] & src::kSetting93FallbackMask) >> 1;
    t.s94 = row[src::kSetting94] & src::kSetting94Mask;
    t.s105 = row[src::kSetting105] & src::kSetting105Mask;
    t.s106 = row[src::kSetting106] & src::kSetting106Mask;
    t.s107 = row[src::kSetting107] & src::kSetting107Mask;
    t.s110 = (row[src::kSettings93And110] >> 1) & 3;
    t.force_105_110 = (row[src::kSettings93And110] & src::kForce105And110) != 0;
    t.word = row[src::kRowWord];
    return t;
}

// When both flags are set, the answer is " in". The leading blank lets row_line append the result
// directly, with nothing added when neither is set.
const char *carrier_move(uint8_t flags) {
    if (flags & src::kCarriersIn)
        return " in";
    if (flags & src::kCarriersOut)
        return " out";
    return "";
}

std::string kind_text(const ListedRow &r) {
    // Module rows return before the switch because their walk value is only the default and says
    // nothing about them.
    if (!r.main)
        return (r.module ? "module " + std::to_string(r.module)
                         : std::string("passed-over module")) +
               " row " + std::to_string(r.module_row);
    switch (r.walk) {
        case Walk::kWritten:
            return "main row " + std::to_string(r.main_row);
        case Walk::kSkips:
            return "main, skip: not knitted, nor the next row";
        case Walk::kSkipped:
            return "main, skipped by the row before";
        case Walk::kMerges:
            return "main, merge: dropped with the row written before it";
        case Walk::kNotWalked:
            return "main, of an earlier main row run: not knitted";
    }
    return {};
}

// The line leaves out beds, settings, calls and loops that the row doesn't use; row_node writes
// their zeros as well. index counts from 1 over all listed rows.
std::string row_line(const Source &s, const ListedRow &r, size_t index) {
    const uint8_t *row = s.bytes.data() + r.offset;
    std::string line =
        "source row " + std::to_string(index) + " (byte " + at(r.offset) + "): " + kind_text(r);
    bool any_bed = false;
    for (const Triple &t : kTriples) {
        if (!has_triple(r, t))
            continue;
        const uint8_t *p = row + t.offset;
        // For system 3 only the bits in kSys3ModeMask count as the mode. row_node gives the same
        // byte unmasked, so the two can differ.
        const int mode =
            t.system == 3 ? (p[src::kTripleMode] & src::kSys3ModeMask) : p[src::kTripleMode];
        const bool off = bed_disabled(row, t.system, t.bed);
        // A bed with no mode and no selection is left out, unless it is switched off: a set
        // disable bit is shown even when all else is zero.
        if (!mode && !p[src::kTripleSelectA] && !p[src::kTripleSelectB] && !off)
            continue;
        line += " | s" + std::to_string(t.system) + " bed" + std::to_string(t.bed) + " mode " +
                std::to_string(mode) + " A:" + join(source_colours(p[src::kTripleSelectA])) +
                " B:" + join(source_colours(p[src::kTripleSelectB]));
        if (off)
            line += " off";
        any_bed = true;
    }
    if (!any_bed)
        line += " | no needles";
    line += " | lines";
    for (int bed = 0; bed < 2; ++bed) {
        const int l = tarvo::u16le(row + (bed ? src::kLineBed1 : src::kLineBed0));
        const std::string st = steps_text(r, row, bed);
        line += " bed" + std::to_string(bed) + " " + (l ? std::to_string(l) : "-") +
                (st.empty() ? "" : " (" + st + ")");
    }
    const uint8_t flags = row[src::kCarrierFlags];
    const uint8_t *rec = carrier_record_of(s, row);
    line += " | carriers";
    const int record = row[src::kCarrierRecord];
    // Record number 0 without a record simply reads "as before". Another number without a record
    // is named as missing, so a dangling reference can be seen in the listing.
    if (!rec) {
        line += record ? " record " + std::to_string(record) + " missing: as before"
                       : std::string(" as before");
    } else {
        // System 3 needs both a record long enough to hold its pair and a row long enough to hold
        // its no-carriers byte. If either is short, the loop below stops at system 2.
        const int systems =
            s.tables.record_size > static_cast<int32_t>(carrier_rec::kShortRecord) &&
                    r.length > tarvo::kShortRow
                ? 3
                : 2;
        for (int sys = 1; sys <= systems; ++sys) {
            // Systems 1 and 2 have their bits in the shared flags byte, while system 3 has a byte
            // of its own. That byte is read only when sys is 3, which a short row never reaches.
            const bool none = sys == 1   ? (flags & src::kSys1NoCarriers)
                              : sys == 2 ? (flags & src::kSys2NoCarriers)
                                         : (row[src::kSys3NoCarriers] & src::kSys3NoCarriersBit);
            line += std::string(sys > 1 ? "," : "") + " s" + std::to_string(sys) + " " +
                    (none ? "none" : pair_text(rec[carrier_rec::main_pair(sys)]));
        }
        line += std::string(carrier_move(flags)) + " (record " + std::to_string(record) + ")";
        std::string slots;
        // Slot pairs are read for systems 1 and 2, and zero bytes are skipped. Carriers 5 and 2 in
        // slot 3 of system 1 add " s1 3=2+5".
        for (int sys = 1; sys <= 2; ++sys)
            for (int j = 2; j <= 8; ++j)
                if (uint8_t p = rec[carrier_rec::slot_pair(sys, j)])
                    slots +=
                        " s" + std::to_string(sys) + " " + std::to_string(j) + "=" + pair_text(p);
        // Carriers in slots 2 to 8 make the row a slot row of the control file.
        if (!slots.empty())
            line += " | slot row: slots" + slots;
    }
    // Row settings as the row sets them; 0 keeps the previous row's, and is left out.
    const Settings t = settings_of(row);
    // The fallback value of setting 93 isn't part of this text; row_node writes it as
    // "93_fallback".
    std::string set;
    for (auto [byte, v] : {std::pair{92, t.s92},
                           {93, t.s93},
                           {94, t.s94},
                           {105, t.s105},
                           {106, t.s106},
                           {107, t.s107},
                           {110, t.s110}})
        if (v)
            set += " " + std::to_string(byte) + "=" + std::to_string(v);
    if (t.force_105_110)
        set += " force 105,110";
    if (!set.empty())
        line += " | settings" + set;
    if (t.word)
        line += " | word " + hex(static_cast<unsigned>(t.word), 2);
    if (const int m = row[src::kModuleCall] & src::kModuleMask)
        line += " | calls module " + std::to_string(m);
    // The row holds the number of a parameter entry, not the count itself. Entry 4 holding 12,
    // with a distance of 6, reads "loop back 6 x12 (entry 4)". Entry 0 means no loop, whatever the
    // distance bits say.
    if (const int k = row[src::kRepeatCountEntry] & src::kRepeatCountEntryMask)
        line += " | loop back " + std::to_string(loop_distance(row)) + " x" +
                std::to_string(s.tables.parameters[static_cast<size_t>(k)]) + " (entry " +
                std::to_string(k) + ")";
    return line;
}

// "skip" is the row that carries the skip bit and "skipped" the one that falls to it, so the two
// rows of a pair can be told apart in the JSON.
const char *walk_key(Walk w) {
    switch (w) {
        case Walk::kWritten:
            return "written";
        case Walk::kSkips:
            return "skip";
        case Walk::kSkipped:
            return "skipped";
        case Walk::kMerges:
            return "merge";
        case Walk::kNotWalked:
            return "not_walked";
    }
    return "";
}

// Puts raw bytes beside their decoded form, such as select_a beside colours_a, and keeps zeros.
// The keys vary with the kind of row, and "carriers" depends on whether the record exists.
Node row_node(const Source &s, const ListedRow &r, size_t index) {
    const uint8_t *row = s.bytes.data() + r.offset;
    Node n;
    n.add("index", static_cast<long long>(index));
    n.add("offset", static_cast<long long>(r.offset));
    n.add("length", r.length);
    n.add("kind", Node::string(r.main ? "main" : "module"));
    if (r.main) {
        n.add("walk", Node::string(walk_key(r.walk)));
        // Only a written row gets a number in collect_rows; for the other walk values this is 0.
        n.add("main_row", r.main_row);
    } else {
        n.add("module", r.module);
        n.add("module_row", r.module_row);
    }
    Node &beds = n.add("beds", Node::array());
    for (const Triple &t : kTriples) {
        if (!has_triple(r, t))
            continue;
        const uint8_t *p = row + t.offset;
        Node b;
        b.add("system", t.system);
        b.add("bed", t.bed);
        b.add("mode", p[src::kTripleMode]);
        b.add("select_a", p[src::kTripleSelectA]);
        b.add("colours_a", Node::numbers(source_colours(p[src::kTripleSelectA])));
        b.add("select_b", p[src::kTripleSelectB]);
        b.add("colours_b", Node::numbers(source_colours(p[src::kTripleSelectB])));
        b.add("disabled", bed_disabled(row, t.system, t.bed) ? 1 : 0);
        beds.items.push_back(std::move(b));
    }
    n.add("line_bed0", tarvo::u16le(row + src::kLineBed0));
    n.add("steps_bed0", row[src::kStepsBed0]);
    n.add("line_bed1", tarvo::u16le(row + src::kLineBed1));
    n.add("steps_bed1", row[src::kStepsBed1]);
    n.add("carrier_record", row[src::kCarrierRecord]);
    n.add("carrier_flags", row[src::kCarrierFlags]);
    // These are the pairs as the record holds them, even for a system whose no-carriers bit is
    // set, where row_line prints "none". The raw carrier_flags above tell the two cases apart.
    if (const uint8_t *rec = carrier_record_of(s, row)) {
        Node &c = n.add("carriers", Node::array());
        for (int sys = 1; sys <= 3; ++sys) {
            // Only the record's size matters here, because nothing is read from the row; row_line
            // also asks for a long row before it shows system 3.
            if (sys == 3 && s.tables.record_size <= static_cast<int32_t>(carrier_rec::kShortRecord))
                break;
            Node e;
            e.add("system", sys);
            e.add("carriers", Node::numbers(pair_carriers(rec[carrier_rec::main_pair(sys)])));
            if (sys < 3) {
                // The pair bytes are written undecoded, and a zero keeps its place: the first
                // number belongs to slot 2 and the seventh to slot 8.
                std::vector<int> slots;
                for (int j = 2; j <= 8; ++j)
                    slots.push_back(rec[carrier_rec::slot_pair(sys, j)]);
                e.add("slot_pairs_2_to_8", Node::numbers(slots));
            }
            c.items.push_back(std::move(e));
        }
    }
    const Settings t = settings_of(row);
    Node &st = n.add("settings", Node{});
    st.add("92", t.s92);
    st.add("93", t.s93);
    st.add("93_fallback", t.s93_fallback);
    st.add("94", t.s94);
    st.add("105", t.s105);
    st.add("106", t.s106);
    st.add("107", t.s107);
    st.add("110", t.s110);
    st.add("force_105_110", t.force_105_110 ? 1 : 0);
    n.add("row_word", t.word);
    n.add("module_call", row[src::kModuleCall] & src::kModuleMask);
    // With entry 0 the count is written as 0 without a look at the parameter table. The distance
    // is written in either case, so a nonzero distance alone doesn't mean a loop.
    const int k = row[src::kRepeatCountEntry] & src::kRepeatCountEntryMask;
    n.add("repeat_entry", k);
    n.add("repeat_count", k ? s.tables.parameters[static_cast<size_t>(k)] : 0);
    n.add("loop_distance", loop_distance(row));
    n.add("skip", (row[src::kSkipTwoRows] & src::kSkipBit) ? 1 : 0);
    return n;
}

// --- the blocks and where reading stopped ------------------------------------------------

std::string block_line(const Source &s, const FoundBlock &b) {
    std::string line = "  " + at(b.signature_at) + " " + block_name(b) + ": ";
    // A refused block gets no count and no end: the line closes with the refusal, ahead of the
    // cases below.
    if (b.refused)
        return line +
               "records of another size than the blocks before: the conversion refuses "
               "the source here";
    switch (b.kind) {
        case BlockKind::kMainRun:
        case BlockKind::kModule:
            // A run without a row has no row length either. A count of 0 with a known length takes
            // the other branch and is shown with that length, which matters when its first row is
            // cut.
            if (b.count == 0 && b.unit == 0)
                line += "no row before the end";
            else
                line += std::to_string(b.count) + " rows of " + std::to_string(b.unit) +
                        " bytes from " + at(b.first);
            break;
        case BlockKind::kParameters: {
            // This break leaves the switch and not the function, so the note about the cut is
            // still added below.
            if (b.cut) {
                line += "runs off the end, not taken";
                break;
            }
            // The figure 31 is written out in the text while the loop uses kParameterEntries, so
            // the two must be changed together. Entries count from 1, since rows use entry 0 for
            // no loop.
            line += "31 entries from " + at(b.first) + ", set:";
            bool any = false;
            for (int i = 1; i <= tarvo::kParameterEntries; ++i)
                if (uint16_t v = s.tables.parameters[static_cast<size_t>(i)]) {
                    line += " " + std::to_string(i) + "=" + std::to_string(v);
                    any = true;
                }
            if (!any)
                line += " none";
            break;
        }
        case BlockKind::kCarriers:
            line += std::to_string(b.count) + " records of " + std::to_string(b.unit) +
                    " bytes from " + at(b.first);
            break;
    }
    // Only row runs can say where the cut row starts, right after the whole ones: first = 100 and
    // 4 rows of 30 bytes give byte 220. With no row length known, the general wording is used.
    const bool rows = b.kind == BlockKind::kMainRun || b.kind == BlockKind::kModule;
    if (b.cut && rows && b.unit)
        line += ", then a row at " + at(b.first + b.count * static_cast<size_t>(b.unit)) +
                " that the end of the source cuts short";
    else if (b.cut)
        line += ", cut short by the end of the source";
    else
        line += ", ends at " + at(b.end);
    return line;
}

std::string pattern_line_text(const tarvo::PatternRange &p) {
    // The height is given in pattern lines and again halved: 40 is shown as 20 block lines.
    std::string line = "  " + at(p.signature_at) + " pattern block: width " +
                       std::to_string(p.width) + ", height " + std::to_string(p.height) + " (" +
                       std::to_string(p.height / 2) + " block lines)";
    // end_at is printed only when an end marker was found.
    line += p.has_end_marker ? ", ends at " + at(p.end_at)
                             : ", no end marker: cut short by the end of the source";
    return line;
}

// Where the conversion stops reading, and why: the block that the end of the source cuts (the
// conversion's own reason, without its prefix), or the refused carrier block; nothing for a
// source read whole.
struct Stop {
    bool stopped = false;
    size_t at = 0;
    std::string what;
};

// render_line produces a complete message. Its prefix and final newline are taken off because
// summary_lines adds its own, and a text that lacks either passes through unchanged.
std::string reason_text(const tarvo::DiagLine &line) {
    std::string out;
    tarvo::render_line(out, line);
    const std::string_view prefix = tarvo::kErrorPrefix;
    if (out.compare(0, prefix.size(), prefix) == 0)
        out.erase(0, prefix.size());
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A refused block decides first, then a cut pattern block, then the scanner's cut. The offset of
// the last block is looked up only when the scanner reports a cut, so a cut pattern with an empty
// block list doesn't touch it.
Stop find_stop(const Source &s, const std::string &name) {
    Stop st;
    const size_t size = s.bytes.size();
    for (const FoundBlock &b : s.blocks)
        if (b.refused)
            return {true, b.signature_at, "a carrier block of another record size"};
    // The pattern block, when the end cuts it, is the last block; else the scanner's block.
    if (s.pattern && s.pattern->has_block && !s.pattern->has_end_marker &&
        (!s.tables.cut_short || s.pattern->signature_at > s.blocks.back().signature_at))
        return {
            true, size,
            reason_text(tarvo::DiagLine{tarvo::Diag::kCutInPattern, {name, std::to_string(size)}})};
    if (s.tables.cut_short)
        return {true, size, reason_text(tarvo::cut_short_line(name, *s.tables.cut_short))};
    // The default value, with stopped false, tells the callers that the source was read whole.
    return st;
}

std::string summary_lines(const Source &s, const std::string &name) {
    std::string t;
    const Stop st = find_stop(s, name);
    // find_stop gives the size of the source as the place of a cut, and a block's signature for a
    // refusal. Equality with the size therefore separates the two, and no byte number is printed
    // for a cut.
    if (st.stopped && st.at == s.bytes.size())
        t += "reading stopped: " + st.what + "\n";
    else if (st.stopped)
        t += "reading stopped at byte " + std::to_string(st.at) + ": " + st.what + "\n";
    else
        t += "read whole: nothing is cut short\n";
    // These notes don't depend on the stop: a source that is read whole can still lack a main run
    // or a pattern block.
    if (!s.tables.has_main_run)
        t += "no main row run: a conversion finds no knitting rows\n";
    if (!s.pattern || !s.pattern->has_block)
        t += "no pattern block: a conversion has no pattern lines\n";
    return t;
}

Node blocks_node(const Source &s) {
    Node all = Node::array();
    for (const FoundBlock &b : s.blocks) {
        Node n;
        n.add("kind", Node::string(block_key(b.kind)));
        n.add("at", static_cast<long long>(b.signature_at));
        n.add("first", static_cast<long long>(b.first));
        n.add("count", static_cast<long long>(b.count));
        n.add("unit", b.unit);
        n.add("end", static_cast<long long>(b.end));
        n.add("cut", b.cut ? 1 : 0);
        n.add("refused", b.refused ? 1 : 0);
        if (b.kind == BlockKind::kModule)
            n.add("module", b.module);
        all.items.push_back(std::move(n));
    }
    // The pattern is added after the scanned blocks whatever its offset, while the text listing
    // sorts it in. A reader who needs file order has to go by "at".
    if (s.pattern && s.pattern->has_block) {
        Node n;
        n.add("kind", Node::string("pattern"));
        n.add("at", static_cast<long long>(s.pattern->signature_at));
        n.add("width", static_cast<long long>(s.pattern->width));
        n.add("height", static_cast<long long>(s.pattern->height));
        n.add("end", static_cast<long long>(s.pattern->end_at));
        // A pattern range has no cut flag like the other blocks; a missing end marker stands for
        // it.
        n.add("cut", s.pattern->has_end_marker ? 0 : 1);
        all.items.push_back(std::move(n));
    }
    return all;
}

}  // namespace

bool is_source_name(const std::string &path) {
    // The length test comes first because size() - 4 would wrap round for a shorter path. A path
    // that is just ".000" is accepted.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".000") == 0;
}

bool looks_like_source(const Bytes &image) {
    const ByteSlice b(image.data(), image.size());
    // The test of one byte is a quick filter before the full comparison. One row run signature at
    // any offset is enough; the other kinds of block aren't looked for, so they don't make a file
    // a source by themselves.
    for (size_t p = 0; p < b.size(); ++p)
        if (b.at_or_zero(p) == tarvo::kBlockSignatureStart &&
            (b.matches(p, tarvo::kRowRunSigF0) || b.matches(p, tarvo::kRowRunSigA0)))
            return true;
    return false;
}

SourceListing list_source(const Bytes &image, const SourceListingOptions &o,
                          const std::string &name) {
    SourceListing out;
    const Source s = read_source_image(image);
    // Rows are asked for from 1. The sign test precedes the cast, so a negative number can't
    // become a huge one, and a file without rows turns down every number. The range check here is
    // what makes the indexing with *o.row - 1 below valid.
    if (o.row && (*o.row < 1 || static_cast<size_t>(*o.row) > s.rows.size())) {
        out.error = "there is no source row " + std::to_string(*o.row) + " (the file has " +
                    std::to_string(s.rows.size()) + ")";
        return out;
    }
    out.ok = true;
    const std::string head = name + ": source program, " + std::to_string(image.size()) +
                             " bytes, " + std::to_string(s.rows.size()) + " source rows\n";
    // The JSON goes out without the head line, so the text is a single document; name and size are
    // in its first keys.
    if (o.json) {
        Node top;
        top.add("file", Node::string(name));
        top.add("kind", Node::string("source"));
        top.add("size", static_cast<long long>(image.size()));
        // A request for one row leaves out the blocks, the stop and the other rows.
        if (o.row) {
            const size_t i = static_cast<size_t>(*o.row - 1);
            top.add("row", row_node(s, s.rows[i], i + 1));
        } else {
            top.add("blocks", blocks_node(s));
            // For a source read whole, "at" is 0 and "why" is empty, so "stopped" must be read
            // first: 0 alone isn't a position.
            const Stop st = find_stop(s, name);
            Node &stop = top.add("stopped", Node{});
            stop.add("stopped", st.stopped ? 1 : 0);
            stop.add("at", static_cast<long long>(st.at));
            stop.add("why", Node::string(st.what));
            Node &rows = top.add("rows", Node::array());
            for (size_t i = 0; i < s.rows.size(); ++i)
                rows.items.push_back(row_node(s, s.rows[i], i + 1));
        }
        out.text = to_json(top) + "\n";
        return out;
    }
    if (o.row) {
        const size_t i = static_cast<size_t>(*o.row - 1);
        // A single row is shown twice: as the short line, then field by field from the node the
        // JSON uses, with the zeros the line leaves out.
        out.text =
            head + row_line(s, s.rows[i], i + 1) + "\n" + to_lines(row_node(s, s.rows[i], i + 1));
        return out;
    }
    out.text = head + "blocks:\n";
    // The pattern block takes its place among the others by its offset.
    bool pattern_shown = !(s.pattern && s.pattern->has_block);
    for (const FoundBlock &b : s.blocks) {
        // pattern_shown starts out true when there is no pattern block, so s.pattern is
        // dereferenced only when it holds one. Setting it here keeps the pattern from being
        // printed again before a later block.
        if (!pattern_shown && s.pattern->signature_at < b.signature_at) {
            out.text += pattern_line_text(*s.pattern) + "\n";
            pattern_shown = true;
        }
        out.text += block_line(s, b) + "\n";
    }
    // This catches a pattern block that lies after all the others, or one that stands alone.
    if (!pattern_shown)
        out.text += pattern_line_text(*s.pattern) + "\n";
    if (s.blocks.empty() && !(s.pattern && s.pattern->has_block))
        out.text += "  none\n";
    out.text += summary_lines(s, name);
    // The number printed is i + 1, the same one a caller passes as o.row to see that row in full.
    for (size_t i = 0; i < s.rows.size(); ++i)
        out.text += row_line(s, s.rows[i], i + 1) + "\n";
    return out;
}

}  // namespace kolvar::inspect
