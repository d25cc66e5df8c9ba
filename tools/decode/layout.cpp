/*
 * Decides which of the two layouts a control or pattern file has by testing its size and bytes
 * against both. The four fit_ functions each answer for one kind and layout, with a reason on
 * refusal, and recognise() weighs the answers. When both readings fit, the companion file decides,
 * and failing that a default for the kind of file. Within each test the size check comes first,
 * because the reads after it depend on the bytes being there.
 */
#include "decode/layout.h"

#include <cstdio>

#include "records/control_record.h"
#include "records/pass_record.h"
#include "records/pattern_file.h"

namespace kolvar::inspect {

using tarvo::Bytes;

namespace {

// The parameters widen every argument to unsigned long long, so %llu matches whatever size_t is on
// the platform. Arguments the format does not use are ignored, and text beyond 199 characters is
// cut off.
std::string fmt(const char *f, unsigned long long a, unsigned long long b = 0,
                unsigned long long c = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// Tests the half-open range from `from` to `to`. Bytes past the end of the data count as zero, so
// callers check the size first.
bool all_zero(const Bytes &b, size_t from, size_t to) {
    for (size_t i = from; i < to && i < b.size(); ++i)
        if (b[i] != 0)
            return false;
    return true;
}

Fit yes() {
    return Fit{true, {}};
}
Fit no(std::string why) {
    return Fit{false, std::move(why)};
}

// The largest pixel value a single-system pattern holds: colours 0 to 15 and the group
// numbers of appended slot rows, which reach 16.
constexpr uint8_t kMaxSinglePixel = 16;

}  // namespace

const char *layout_name(Layout l) {
    return l == Layout::kTwoSystem ? "two-system" : "single-system";
}

// A header alone, 128 zero bytes, fits as a file without rows.
Fit fit_control_two(const Bytes &b) {
    if (b.size() < tarvo::kControlHeaderSize)
        return no(fmt("%llu bytes are fewer than the 128-byte header", b.size()));
    if (b.size() % tarvo::kControlRecordSize != 0)
        return no(fmt("%llu bytes are not a whole number of 128-byte records", b.size()));
    if (!all_zero(b, 0, tarvo::kControlHeaderSize))
        return no("the 128-byte header is not all zero");
    return yes();
}

Fit fit_control_single(const Bytes &b, bool allow_empty) {
    if (b.size() < tarvo::single_file::kRecords)
        return no(fmt("%llu bytes are fewer than the 4-byte head", b.size()));
    if (b[0] != 0 || b[1] != 0)
        return no("bytes 0-1 are not zero");
    size_t n = tarvo::u16le(b.data() + tarvo::single_file::kRecordCount);
    if (n == 0 && !allow_empty)
        return no("the record count is 0");
    // Two records need 4 + 2 * 182 = 368 bytes, and a longer file fits too. The count has 16 bits,
    // so the product stays below 12 million and cannot overflow.
    size_t need = tarvo::single_file::kRecords + tarvo::kPassRecordSize * n;
    if (need > b.size())
        return no(
            fmt("%llu records of 182 bytes need %llu bytes, the file has %llu", n, need, b.size()));
    return yes();
}

Fit fit_pattern_two(const Bytes &b) {
    if (b.size() < tarvo::kPatternHeaderSize)
        return no(fmt("%llu bytes are fewer than the 16-byte header", b.size()));
    if (!all_zero(b, 4, tarvo::kPatternHeaderSize))
        return no("header bytes 4-15 are not zero");
    size_t w = tarvo::pattern_width(b.data()), h = tarvo::pattern_height(b.data());
    if (w % 2 != 0)
        return no(fmt("the width %llu is odd", w));
    // The even width checked above makes w / 2 exact: 10 x 4 pixels need 16 + 5 * 4 = 36 bytes.
    size_t need = tarvo::kPatternHeaderSize + w / 2 * h;
    if (need > b.size())
        return no(fmt("%llu x %llu pixels need %llu bytes", w, h, need) +
                  fmt(", the file has %llu", b.size()));
    return yes();
}

Fit fit_pattern_single(const Bytes &b) {
    if (b.size() < tarvo::single_file::kPixels)
        return no(fmt("%llu bytes are fewer than the 4-byte head", b.size()));
    size_t w = tarvo::pattern_width(b.data()), h = tarvo::pattern_height(b.data());
    if (w % 2 != 0)
        return no(fmt("the width %llu is odd", w));
    size_t need = tarvo::single_file::kPixels + w * h;
    if (need > b.size())
        return no(fmt("%llu x %llu pixels need %llu bytes", w, h, need) +
                  fmt(", the file has %llu", b.size()));
    // Only the pixel area is scanned; bytes after it may be left from a former file and say
    // nothing. This scan is what turns away many two-system files, whose bytes pack two pixels:
    // 0x21 is 33 and ends the reading.
    for (size_t i = tarvo::single_file::kPixels; i < need; ++i)
        if (b[i] > kMaxSinglePixel)
            return no(fmt("byte %llu holds %llu, more than a pixel of one byte can", i, b[i]));
    return yes();
}

namespace {

// `allow_empty` matters only for a single-system control file; the other three tests take no
// notice of it.
Fit fit(FileKind kind, Layout l, const Bytes &b, bool allow_empty) {
    if (kind == FileKind::kControl)
        return l == Layout::kTwoSystem ? fit_control_two(b) : fit_control_single(b, allow_empty);
    return l == Layout::kTwoSystem ? fit_pattern_two(b) : fit_pattern_single(b);
}

const char *kind_name(FileKind k) {
    return k == FileKind::kControl ? "control" : "pattern";
}

}  // namespace

Recognition recognise(FileKind kind, const Bytes &b, std::optional<Layout> forced,
                      const Bytes *companion) {
    Recognition r;
    // A forced layout is tested alone, without asking the companion. A record count of 0 is
    // accepted, since the caller has already settled what it means.
    if (forced) {
        Fit f = fit(kind, *forced, b, true);
        if (!f.fits) {
            r.error = std::string("not a ") + kind_name(kind) + " file of the " +
                      layout_name(*forced) + " layout: " + f.why_not;
            return r;
        }
        r.ok = true;
        r.layout = *forced;
        return r;
    }
    // What the companion file says, when it says it without doubt.
    std::optional<Layout> told;
    if (companion) {
        FileKind other = kind == FileKind::kControl ? FileKind::kPattern : FileKind::kControl;
        // The companion is tested with empty files refused, so a control companion of 128 zero
        // bytes counts as two-system only. If both layouts fit it, or neither does, `told` stays
        // unset.
        bool two = fit(other, Layout::kTwoSystem, *companion, false).fits;
        bool single = fit(other, Layout::kSingleSystem, *companion, false).fits;
        if (two != single)
            told = two ? Layout::kTwoSystem : Layout::kSingleSystem;
    }
    bool empty_single_allowed = told == Layout::kSingleSystem;
    Fit two = fit(kind, Layout::kTwoSystem, b, false);
    Fit single = fit(kind, Layout::kSingleSystem, b, empty_single_allowed);
    if (!two.fits && !single.fits) {
        r.error = std::string("not a ") + kind_name(kind) +
                  " file of either layout (two-system: " + two.why_not +
                  "; single-system: " + single.why_not + ")";
        return r;
    }
    r.ok = true;
    // When just one layout fits, it wins even if the companion points to the other.
    if (two.fits != single.fits) {
        r.layout = two.fits ? Layout::kTwoSystem : Layout::kSingleSystem;
        return r;
    }
    // Both readings of a control file fit only when its header is zero and a count of 0 was
    // allowed, that is, when the companion is single-system.
    if (told) {
        r.layout = *told;
        r.note = std::string("both layouts fit; the companion file is ") + layout_name(*told);
    } else {
        r.layout = kind == FileKind::kControl ? Layout::kTwoSystem : Layout::kSingleSystem;
        r.note = std::string("both layouts fit and no companion file settles it; read as ") +
                 layout_name(r.layout) + " (--layout chooses)";
    }
    return r;
}

}  // namespace kolvar::inspect
