// A control file of either layout seen as a list of rows (two-system layout) or records
// (single-system layout), each as its bytes, its line of the table, its fields and its node.
#pragma once

#include <string>
#include <vector>

#include "decode/control_decode.h"
#include "decode/layout.h"
#include "decode/single_decode.h"
#include "records/control_record.h"
#include "records/pass_record.h"

namespace kolvar::inspect {

struct ControlView {
    const tarvo::Bytes &b;
    Layout layout;

    bool two_system() const { return layout == Layout::kTwoSystem; }
    size_t count() const {
        return two_system() ? tarvo::control_row_count(b.size()) : single_record_count(b);
    }
    const char *unit() const { return two_system() ? "row" : "record"; }
    // The bytes of row or record i (from 0) and how many they are.
    const uint8_t *raw(size_t i) const {
        return b.data() +
               (two_system() ? tarvo::control_row_offset(i) : tarvo::single_control_size(i));
    }
    size_t size() const {
        return two_system() ? tarvo::kControlRecordSize : tarvo::kPassRecordSize;
    }
    std::string line(size_t i) const {
        if (two_system())
            return control_row_line(tarvo::ConstControlRow(raw(i)), i + 1);
        return single_record_line(single_record_at(b, i), i + 1);
    }
    std::vector<TableField> fields(size_t i) const {
        if (two_system())
            return control_row_fields(tarvo::ConstControlRow(raw(i)));
        return single_record_fields(single_record_at(b, i));
    }
    Node node(size_t i) const {
        if (two_system())
            return control_row_node(tarvo::ConstControlRow(raw(i)), i + 1);
        return single_record_node(single_record_at(b, i), i + 1);
    }
};

}  // namespace kolvar::inspect
