// The two fuzz inputs, shared by the fuzz targets and the test that replays kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::testing {

// Arbitrary bytes as a .000 source, converted in memory. The last input byte chooses one of the
// 16 combinations of the four options (bit 0 elastic to machine, bit 1 single system, bit 2 no
// board, bit 3 keep press line); the rest is the source.
void run_convert_input(const uint8_t *data, size_t size);

// The same input converted as a file in `dir`, through the read of the source and the publish
// of both outputs (without the flush to the disk, which a test folder does not need). Returns
// false when the source file is not byte-identical afterwards, when the conversion's outcome or
// its published outputs differ from those of the conversion in memory, or when a failed
// conversion did not leave the pair that stood there before.
bool run_publish_input(const uint8_t *data, size_t size, const std::string &dir);

// Arbitrary control and pattern file images fed to the chain where stage one's control file and
// pattern stages leave their images (outputs named in `dir`, nothing written); each stage must
// succeed or fail cleanly.
//
// Input: byte 0 options (bits 0-3 as above, bit 4 a used-line table exists, bits 5-7 where the
// chain is entered: 0 to 2 at the cast-on pass the options choose, 3 to 7 at the refinement
// passes, with the tables of this input as the cast-on's; the chain goes on while the stages
// succeed); byte 1 the number n of loop table entries, then 6 n bytes of entries (also used as
// the no-board loop id lists); 2 bytes the length of the control image, the control image, and
// the pattern image in the rest.
void run_passes_input(const uint8_t *data, size_t size, const std::string &dir);

// Builds a passes input from its parts.
std::string make_passes_input(uint8_t options, const std::string &control,
                              const std::string &pattern);

}  // namespace tarvo::testing
