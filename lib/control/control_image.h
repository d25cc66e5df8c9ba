// The control file as the control file stage builds it: an image in memory with a write
// position that behaves like the position of a file opened for update. A write at the
// position overwrites what is there and extends the image when it runs past its end; a read
// past the end reads nothing and leaves the position at the end. The image is written to
// disk once, when the stage is over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/bytes.h"

namespace tarvo {

class ControlImage {
  public:
    const Bytes &bytes() const { return image_; }
    size_t size() const { return image_.size(); }
    size_t position() const { return pos_; }

    // Moves the position; like a file, it may lie beyond the end until the next write.
    void seek(size_t pos) { pos_ = pos; }
    // Moves the position back by n bytes; refused (position unchanged) before the start.
    bool seek_back(size_t n) {
        if (n > pos_)
            return false;
        pos_ -= n;
        return true;
    }

    void write(const uint8_t *p, size_t n) {
        if (image_.size() < pos_ + n)
            image_.resize(pos_ + n, 0);
        std::memcpy(image_.data() + pos_, p, n);
        pos_ += n;
    }

    // Reads up to n bytes at the position and returns how many were read.
    size_t read(uint8_t *p, size_t n) {
        size_t avail = pos_ < image_.size() ? image_.size() - pos_ : 0;
        size_t got = std::min(n, avail);
        if (got)
            std::memcpy(p, image_.data() + pos_, got);
        pos_ += got;
        return got;
    }

  private:
    Bytes image_;
    size_t pos_ = 0;
};

}  // namespace tarvo
