// Decoding of single-system control file records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/bytes.h"
#include "inspect/node.h"

namespace kolvar::inspect {

// For an image that fits the single-system control layout: the record count, the record i
// (from 0), and how many bytes of an earlier file follow the last record.
size_t single_record_count(const tarvo::Bytes &b);
const uint8_t *single_record_at(const tarvo::Bytes &b, size_t i);
size_t single_trailing_bytes(const tarvo::Bytes &b);

std::string single_record_line(const uint8_t *rec, size_t number);
Node single_record_node(const uint8_t *rec, size_t number);

}  // namespace kolvar::inspect
