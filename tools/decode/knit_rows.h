// The rows of a control file of either layout reduced to what a technician checks: which
// system and bed knits which pattern line with which colours, which carriers each system uses
// and brings in or takes out, and the loop fields.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "decode/layout.h"

namespace kolvar::inspect {

struct BedWork {
    int system = 1;  // 1 to 3; 1 in the single-system layout
    int bed = 0;
    int line = 0;    // 1-based pattern line, 0 for none
    int action = 0;  // the effective action: the action code, or its copy when that is 0
    uint16_t select_a = 0, select_b = 0;  // selection masks, bit c for colour c
};

enum class CarrierMode { kPlain, kIn, kOut, kMarked, kOther };

struct CarrierWork {
    int system = 1;
    uint8_t mask = 0;  // carrier n is bit 0x80 >> (n - 1)
    CarrierMode mode = CarrierMode::kPlain;
};

// Loop fields of a row: a resolved loop names its first and last row; a loop the passes left
// as written names only how many main rows back it starts.
struct LoopWork {
    bool present = false;
    bool resolved = false;
    int start = 0, end = 0;  // 1-based rows, when resolved
    int back = 0;            // main rows back, when not resolved
    int repeat = 0;
};

struct KnitRow {
    std::vector<BedWork> beds;  // blocks with a pattern line or an action, systems 1 to 3
    std::vector<CarrierWork> carriers;
    LoopWork loop;
};

// The whole rows or records of a control file image that fits `layout` (a two-system image
// may end in a partial record, which is left out).
std::vector<KnitRow> knit_rows(const tarvo::Bytes &con, Layout layout);

}  // namespace kolvar::inspect
