// The control file as the control file stage builds it: an image in memory with a write
// position that behaves like the position of a file opened for update. A write at the
// position overwrites what is there and extends the image when it runs past its end; a read
// past the end reads nothing and leaves the position at the end. The image is written to
// disk once, when the stage is over.
//
// The image also keeps an index of its main rows (whole records whose module row flag is 0,
// the no-board marking), so that a loop end finds its start row without re-reading the file
// from the first row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "records/control_record.h"

namespace tarvo {

// Records of room the control file stage leaves at the end of its image: the elastic cast-on
// puts a new start of a few rows per carrier before the rows it keeps, and with this room it
// moves them within the image instead of into a larger one.
inline constexpr size_t kNewStartRoom = 32;

class ControlImage {
  public:
    const Bytes &bytes() const { return image_; }
    // Hands the bytes over, leaving the image empty.
    Bytes take() {
        pos_ = 0;
        indexed_ = 0;
        main_records_.clear();
        return std::move(image_);
    }
    size_t size() const { return image_.size(); }
    size_t position() const { return pos_; }

    // Makes room for an image of n bytes, so that it grows without moving.
    void reserve(size_t n) { image_.reserve(n); }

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
        forget_flags_in(pos_, n);
        if (pos_ == image_.size()) {
            image_.insert(image_.end(), p, p + n);
        } else {
            if (image_.size() < pos_ + n)
                image_.resize(pos_ + n, 0);
            std::memcpy(image_.data() + pos_, p, n);
        }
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

    // The record index (0 = first row after the header) of main row n (from 0) among the
    // whole records of the image, or nothing when the image holds fewer main rows.
    std::optional<size_t> main_row_record(size_t n) {
        const size_t whole = control_row_count(image_.size());
        for (; indexed_ < whole; ++indexed_)
            if (image_[control_row_offset(indexed_) + row::kModuleRowFlag] == 0)
                main_records_.push_back(indexed_);
        if (n >= main_records_.size())
            return std::nullopt;
        return main_records_[n];
    }

    // A hint to the processor that the byte at offset `at` will be read soon; reads nothing.
    void prefetch(size_t at) const {
        if (at < image_.size())
            __builtin_prefetch(image_.data() + at);
    }

  private:
    // A write over the module row flag of an indexed record (a record written again, as a
    // merge does with the last one) drops that record and all after it from the index; they
    // are indexed again at the next look-up. The flag lies at the same offset in every record.
    void forget_flags_in(size_t pos, size_t n) {
        constexpr size_t first_flag = kControlHeaderSize + row::kModuleRowFlag;
        if (n == 0 || pos + n <= first_flag)
            return;
        const size_t k = pos <= first_flag
                             ? 0
                             : (pos - first_flag + kControlRecordSize - 1) / kControlRecordSize;
        if (k >= indexed_ || control_row_offset(k) + row::kModuleRowFlag >= pos + n)
            return;
        indexed_ = k;
        while (!main_records_.empty() && main_records_.back() >= k)
            main_records_.pop_back();
    }

    Bytes image_;
    size_t pos_ = 0;
    size_t indexed_ = 0;                // records [0, indexed_) are in main_records_
    std::vector<size_t> main_records_;  // ascending record indices of the main rows
};

}  // namespace tarvo
