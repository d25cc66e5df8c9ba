// Decoding of single-system control file records.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/bytes.h"
#include "decode/control_decode.h"
#include "decode/node.h"
#include "records/pass_record.h"

namespace kolvar::inspect {

// For an image that fits the single-system control layout: the record count, record i (from
// 0), and how many bytes of an earlier file follow the last record.
size_t single_record_count(const tarvo::Bytes &b);
tarvo::PassRecord single_record_at(const tarvo::Bytes &b, size_t i);
size_t single_trailing_bytes(const tarvo::Bytes &b);

// The fields of one needle bed of a single-system record: its pattern line and the offsets of
// its action and its two colour lists.
struct SingleBed {
    int bed;
    uint16_t line;
    size_t action, colours_a, colours_b;
};
// Both beds of the record, bed 1 first as the table shows them.
std::array<SingleBed, 2> single_beds(const tarvo::PassRecord &rec);

std::string single_record_line(const tarvo::PassRecord &rec, size_t number);
Node single_record_node(const tarvo::PassRecord &rec, size_t number);
// Every field of the record in the words of the table, the same list for every record.
std::vector<TableField> single_record_fields(const tarvo::PassRecord &rec);

}  // namespace kolvar::inspect
