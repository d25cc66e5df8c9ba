// The control file as the control file stage builds it: an image in memory with a write
// position that behaves like the position of a file opened for update. A write at the
// position overwrites what is there and extends the image when it runs past its end; a read
// past the end reads nothing and leaves the position at the end. The image is written to
// disk once, when the stage is over.
//
// The image also keeps an index of its main rows (whole records whose module row flag is 0,
// the no-board marking), so that a loop end finds its start row without re-reading the file
// from the first row, and beside each main row the loop list reference its record holds, so
// that the loop end need not read the row itself, which lies anywhere in the last 8,191 main
// rows and so mostly outside the processor's caches. A reference given to a main row is kept
// in the index and written into the row when the bytes are next read or written over, or
// handed over: most often all at once, in the order of the rows, when the stage is over.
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
    // The bytes, with every list reference given to a main row in them.
    const Bytes &bytes() {
        settle_list_refs();
        return image_;
    }
    // Hands the bytes over, leaving the image empty.
    Bytes take() {
        settle_list_refs();
        pos_ = 0;
        indexed_ = 0;
        main_rows_.clear();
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
        settle_list_refs();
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
        index_main_rows();
        if (n >= main_rows_.size())
            return std::nullopt;
        return record_of(main_rows_[n]);
    }

    // The loop list reference (bytes 124-127) of main row n's record, or nothing when the
    // image holds fewer main rows.
    std::optional<uint32_t> main_row_list_ref(size_t n) {
        index_main_rows();
        if (n >= main_rows_.size())
            return std::nullopt;
        return main_rows_[n].list_ref;
    }

    // Gives main row n the list reference ref (in its bytes 124-127 as soon as the bytes are
    // looked at) and leaves the position just behind that row; false, with nothing changed,
    // when the image holds fewer main rows.
    bool set_main_row_list_ref(size_t n, uint32_t ref) {
        index_main_rows();
        if (n >= main_rows_.size())
            return false;
        MainRow &m = main_rows_[n];
        m.list_ref = ref;
        m.record |= kUnwritten;
        first_unwritten_ = std::min(first_unwritten_, n);
        pos_ = control_row_offset(record_of(m) + 1);
        return true;
    }

    // A hint to the processor that main row n will be looked up soon; changes nothing.
    void prefetch_main_row(size_t n) const {
        if (n < main_rows_.size())
            __builtin_prefetch(&main_rows_[n]);
    }

  private:
    struct MainRow {
        uint32_t record;    // the record index, with kUnwritten
        uint32_t list_ref;  // its bytes 124-127
    };
    // Marks a main row whose list reference is not yet in the image. An image holds far fewer
    // than 2^31 records (that would be 256 GiB).
    static constexpr uint32_t kUnwritten = 0x80000000u;
    static size_t record_of(const MainRow &m) { return m.record & ~kUnwritten; }

    void write_list_ref(MainRow &m) {
        if ((m.record & kUnwritten) == 0)
            return;
        m.record &= ~kUnwritten;
        put_u32le(image_.data() + control_row_offset(m.record) + row::kLoopListRef, m.list_ref);
    }
    // Writes every list reference not yet in the image, in the order of the rows.
    void settle_list_refs() {
        for (size_t n = first_unwritten_; n < main_rows_.size(); ++n)
            write_list_ref(main_rows_[n]);
        first_unwritten_ = kNone;
    }

    void index_main_rows() {
        const size_t whole = control_row_count(image_.size());
        for (; indexed_ < whole; ++indexed_) {
            const uint8_t *r = image_.data() + control_row_offset(indexed_);
            if (r[row::kModuleRowFlag] == 0)
                main_rows_.push_back(
                    {static_cast<uint32_t>(indexed_), u32le(r + row::kLoopListRef)});
        }
    }

    // A write over the module row flag or the list reference of an indexed record (a record
    // written again, as a merge does with the last one) drops that record and all after it
    // from the index; they are indexed again at the next look-up. Both lie in the last six
    // bytes of every record, which are watched whole.
    void forget_flags_in(size_t pos, size_t n) {
        constexpr size_t watched = row::kModuleRowFlag;
        static_assert(row::kLoopListRef + 4 == kControlRecordSize && watched < row::kLoopListRef);
        if (n == 0 || pos + n <= kControlHeaderSize + watched)
            return;
        // The first record whose last bytes end after pos.
        const size_t k =
            pos < kControlHeaderSize ? 0 : (pos - kControlHeaderSize) / kControlRecordSize;
        if (k >= indexed_ || control_row_offset(k) + watched >= pos + n)
            return;
        indexed_ = k;
        // A reference not yet written goes into the image first, for the write to land on.
        while (!main_rows_.empty() && record_of(main_rows_.back()) >= k) {
            write_list_ref(main_rows_.back());
            main_rows_.pop_back();
        }
    }

    Bytes image_;
    size_t pos_ = 0;
    size_t indexed_ = 0;              // records [0, indexed_) are in main_rows_
    std::vector<MainRow> main_rows_;  // the main rows, in ascending order of their records
    static constexpr size_t kNone = SIZE_MAX;
    // The main rows before this one have their list references in the image.
    size_t first_unwritten_ = kNone;
};

}  // namespace tarvo
