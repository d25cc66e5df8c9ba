// Decoding of single-system control file records.
#pragma once

#include <cstddef>
#include <string>

#include "decode/control_decode.h"
#include "decode/node.h"
#include "driver/bytes.h"
#include "passes/pass_record.h"

namespace kolvar::inspect {

// For an image that fits the single-system control layout: the record count, record i (from
// 0), and how many bytes of an earlier file follow the last record.
size_t single_record_count(const tarvo::Bytes &b);
tarvo::PassRecord single_record_at(const tarvo::Bytes &b, size_t i);
size_t single_trailing_bytes(const tarvo::Bytes &b);

std::string single_record_line(const tarvo::PassRecord &rec, size_t number);
Node single_record_node(const tarvo::PassRecord &rec, size_t number);
// Every field of the record in the words of the table, the same list for every record.
std::vector<TableField> single_record_fields(const tarvo::PassRecord &rec);

}  // namespace kolvar::inspect
