// The shipped sample program (examples/sample.000), made from the source builder.
#pragma once

#include "support/source_builder.h"

namespace tarvo::testing {

SourceBuilder sample_program();

}  // namespace tarvo::testing
