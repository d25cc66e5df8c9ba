/*
 * Reads a whole output file into an image whose rows and pixels are decoded on demand.
 */
#include "support/output_readers.h"

#include "support/source_builder.h"

namespace tarvo::testing {

ControlFile read_control(const std::string &path) {
    return ControlFile{read_bytes(path)};
}
PatternFile read_pattern(const std::string &path) {
    return PatternFile{read_bytes(path)};
}

}  // namespace tarvo::testing
