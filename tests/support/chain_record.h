// A conversion record beside the tables the stages hand each other, for tests that run the
// stages one at a time and hand each the tables as the chain would.
#pragma once

#include "base/conversion.h"
#include "caston/caston_tables.h"
#include "control/control_state.h"
#include "support/stage_status_print.h"

namespace tarvo::testing {

struct ChainRecord : Conversion {
    ControlHandOn control;  // what the control file stage hands on
    CastOnTables caston;    // what the cast-on pass hands on
};

}  // namespace tarvo::testing
