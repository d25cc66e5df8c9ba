// Byte-level readers and writers for the fixed layouts of the source, control and pattern files.
// Every multi-byte field is read and written through these; nothing is cast over a buffer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tarvo {

using Bytes = std::vector<uint8_t>;

// On a little-endian host a little-endian field is read and written whole: a field written
// byte by byte and read back as one word (as the row translation does with its selections)
// would make the processor wait for the two byte stores to reach the cache first.
inline constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

inline uint16_t u16le(const uint8_t *p) {
    if constexpr (kLittleEndianHost) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint16_t u16be(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t u32le(const uint8_t *p) {
    if constexpr (kLittleEndianHost) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16le(uint8_t *p, uint16_t v) {
    if constexpr (kLittleEndianHost) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u16be(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put_u32le(uint8_t *p, uint32_t v) {
    if constexpr (kLittleEndianHost) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes `content` over the start of `image`, as a file rewritten in place without being
// shortened: a longer content replaces the image, a shorter one leaves the image's later
// bytes as they were.
inline void overwrite_start(Bytes &image, std::span<const uint8_t> content) {
    if (content.size() >= image.size())
        image.assign(content.begin(), content.end());
    else
        std::copy(content.begin(), content.end(), image.begin());
}
// The same for a content the caller gives up: a content at least as long as the image takes
// its place without a copy.
inline void overwrite_start(Bytes &image, Bytes &&content) {
    if (content.size() >= image.size())
        image.swap(content);
    else
        std::copy(content.begin(), content.end(), image.begin());
}

// Replaces the first `old_front` bytes of `image` with `front`, moving the bytes after them
// within the image rather than into a new one.
inline void replace_front(Bytes &image, size_t old_front, std::span<const uint8_t> front) {
    if (front.size() <= old_front)
        image.erase(image.begin(), image.begin() + static_cast<long>(old_front - front.size()));
    else
        image.insert(image.begin(), front.size() - old_front, 0);
    std::copy(front.begin(), front.end(), image.begin());
}

// A bounds-checked view of a byte buffer: every read of outside input goes through one of
// these, so a short or damaged file can never make the code read past its end.
class ByteSlice {
  public:
    ByteSlice() = default;
    ByteSlice(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    explicit ByteSlice(std::span<const uint8_t> s) : data_(s.data()), size_(s.size()) {}

    size_t size() const { return size_; }
    const uint8_t *data() const { return data_; }
    // True when [offset, offset + len) lies wholly inside the buffer (no overflow).
    bool has(size_t offset, size_t len) const { return offset <= size_ && len <= size_ - offset; }
    // The byte at offset, or 0 outside the buffer.
    uint8_t at_or_zero(size_t offset) const { return offset < size_ ? data_[offset] : 0; }
    // Pointer to len bytes at offset, or nullptr when they do not all lie inside.
    const uint8_t *get(size_t offset, size_t len) const {
        return has(offset, len) ? data_ + offset : nullptr;
    }
    // True when the bytes at offset equal the given signature, all of them inside the buffer.
    bool matches(size_t offset, std::span<const uint8_t> sig) const {
        if (!has(offset, sig.size()))
            return false;
        for (size_t i = 0; i < sig.size(); ++i)
            if (data_[offset + i] != sig[i])
                return false;
        return true;
    }

  private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace tarvo
