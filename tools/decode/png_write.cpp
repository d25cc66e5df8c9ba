/*
 * Encodes a packed RGB buffer as a PNG file through libpng's simplified API, once the buffer is
 * known to hold exactly w * h * 3 bytes.
 */
#include "decode/png_write.h"

#include <png.h>

#include <cstring>

namespace kolvar::inspect {

bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int w, int h,
               std::string *error) {
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        if (error)
            *error = "the picture has no pixels, so there is nothing to write";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGB;
    // Row stride 0 tells libpng that the rows are packed, w * 3 bytes each, which the size check
    // guarantees.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        if (error)
            *error = std::string("cannot write ") + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace kolvar::inspect
