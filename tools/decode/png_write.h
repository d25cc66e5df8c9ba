// The one place that encodes pictures: everything else draws into plain RGB buffers, so the
// encoder can be swapped without touching the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvar::inspect {

// Writes w x h pixels of 8-bit RGB (rows top first) as a PNG file; false with a one-line reason
// on failure.
bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int w, int h,
               std::string *error);

}  // namespace kolvar::inspect
