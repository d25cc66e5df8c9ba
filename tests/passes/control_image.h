// Hand-built control file images for the pass tests: a zero header and `rows` zero rows, with
// views to fill the rows in.
#pragma once

#include "base/bytes.h"
#include "records/control_record.h"

namespace tarvo::testing {

struct ControlImage {
    tarvo::Bytes bytes;
    explicit ControlImage(size_t rows) : bytes(control_row_offset(rows), 0) {}
    explicit ControlImage(tarvo::Bytes b) : bytes(std::move(b)) {}
    size_t rows() const { return control_row_count(bytes.size()); }
    ControlRow row(size_t i) { return ControlRow(bytes.data() + control_row_offset(i)); }
};

// Gives the row an action on bed 0 of system 1 so that it is not empty.
inline void make_busy(const ControlRow &r) {
    r.set_action(block_of(1, 0), action::kKnit);
    r.set_action_copy(block_of(1, 0), action::kKnit);
}

}  // namespace tarvo::testing
