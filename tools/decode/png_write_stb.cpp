// The PNG encoder where libpng is not available (the Windows build): the header-only encoder
// of the stb collection, with the file written by the C library so that a failure gets the
// system's reason.
#include "decode/png_write.h"

#ifdef KOLVAR_PNG_STB

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kolvar::inspect {

namespace {

// stb hands over the encoded file through this callback, possibly in several pieces; context is
// the vector given to stbi_write_png_to_func, and appending keeps the pieces in order.
void append(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, int w, int h,
               std::string *error) {
    // The sign tests come before the casts, so no negative size is converted, and the product is
    // formed in size_t rather than int. A 2 x 3 picture needs 18 bytes.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        if (error)
            *error = "the picture has no pixels, so there is nothing to write";
        return false;
    }
    std::vector<uint8_t> encoded;
    // The picture is encoded in memory before the file is opened, so a failed encoding leaves an
    // existing file at path untouched.
    if (!stbi_write_png_to_func(append, &encoded, w, h, 3, rgb.data(), w * 3)) {
        if (error)
            *error = std::string("cannot write ") + path + ": the picture cannot be encoded";
        return false;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error)
            *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(encoded.data(), 1, encoded.size(), f) == encoded.size();
    int write_errno = errno;
    // fclose stands to the left of && so that it runs after a short write too. It flushes buffered
    // data, so its failure counts as a failed write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        if (error)
            *error = std::string("cannot write ") + path + ": " + std::strerror(write_errno);
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace kolvar::inspect

#endif
