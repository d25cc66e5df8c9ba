// Decoding of control file rows and records into readable lines and field trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/node.h"
#include "records/control_record.h"

namespace kolvar::inspect {

// Colours c = 1 to 15 whose bit c is set in a selection mask (bit 0 never counts).
std::vector<int> colours_of(uint16_t mask);
// Carriers n = 1 to 8 in a carrier mask (carrier n is 0x80 >> (n - 1)).
std::vector<int> carriers_of(uint8_t mask);
// "in", "out", "marked", "plain", or the code in hex for any other value.
std::string carrier_mode_name(uint8_t code);
// "1,2,15", or "-" for an empty list.
std::string join(const std::vector<int> &v);

// One system and bed in the shared notation: "s1 bed0 line 24 act 8 A:- B:15" (system 0
// leaves the system out, as in the single-system layout; "act 8/0" when the copy differs).
std::string bed_text(int system, int bed, int line, int action, int action_copy, uint16_t select_a,
                     uint16_t select_b);

// One field of a row in the words of the table: `label` ends with what the table puts before
// the value ("s1 bed0 line ", "s1 bed0 A: ", "setting 92: "), `value` is written as the table
// writes it ("-" for nothing set).
struct TableField {
    std::string label;
    std::string value;
};

// One ControlRow (number counts from 1) of a two-system control file.
std::string control_row_line(const tarvo::ConstControlRow &row, size_t number);
Node control_row_node(const tarvo::ConstControlRow &row, size_t number);
// Every field of the row, the same list for every row, so that two rows compare field by field.
std::vector<TableField> control_row_fields(const tarvo::ConstControlRow &row);

}  // namespace kolvar::inspect
