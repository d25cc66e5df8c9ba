#include "convert/batch_files.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "files/file_io.h"
#include "source/block_scanner.h"

namespace kolvar::convert {

namespace {

constexpr size_t kChunk = 1 << 20;

// Reads `n` bytes unless the file ends first; the count read, or -1 on an error.
int64_t read_full(tarvo::ExistingFile &f, uint8_t *buf, size_t n, std::string *os) {
    size_t got = 0;
    while (got < n) {
        int64_t r = f.read(std::span<uint8_t>(buf + got, n - got), *os);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

// Opens a file for reading and checks that it is a regular file.
std::string open_regular(tarvo::ExistingFile &f, const std::string &path) {
    std::string os;
    switch (f.open(path, os)) {
        case tarvo::ExistingFile::Open::kOk:
            return "";
        case tarvo::ExistingFile::Open::kCannotOpen:
            return "cannot open " + path + ": " + os;
        case tarvo::ExistingFile::Open::kCannotRead:
            return "cannot read " + path + ": " + os;
        case tarvo::ExistingFile::Open::kNotRegular:
            break;
    }
    return path + " is not a regular file";
}

// What is at `target` already: nothing (empty reason, *usable false), a file that can be
// converted as the copy (*usable true), or a reason to refuse.
std::string judge_existing(const std::string &source, const std::string &target, bool *usable) {
    *usable = false;
    std::string os;
    tarvo::NameHolds holds = tarvo::NameHolds::kNothing;
    if (!tarvo::look_at_name(target, holds, os))
        return "cannot open " + target + ": " + os;
    if (holds == tarvo::NameHolds::kNothing)
        return "";
    if (holds == tarvo::NameHolds::kLink)
        return target + " is a symbolic link";
    if (holds != tarvo::NameHolds::kFile)
        return target + " exists and is not a regular file";
    tarvo::ExistingFile s, t;
    std::string reason = open_regular(s, source);
    if (reason.empty())
        reason = open_regular(t, target);
    if (!reason.empty())
        return reason;
    if (s.id() == t.id()) {
        *usable = true;
        return "";
    }
    if (s.size() != t.size())
        return target + " exists and is a different file";
    std::vector<uint8_t> a(kChunk), b(kChunk);
    for (;;) {
        int64_t na = read_full(s, a.data(), kChunk, &os);
        if (na < 0)
            return "cannot read " + source + ": " + os;
        int64_t nb = read_full(t, b.data(), kChunk, &os);
        if (nb < 0)
            return "cannot read " + target + ": " + os;
        if (na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0)
            return target + " exists and is a different file";
        if (na == 0) {
            *usable = true;
            return "";
        }
    }
}

std::atomic<unsigned> temporary_count{0};

}  // namespace

std::string check_source(const std::string &path, FileId *id) {
    tarvo::ExistingFile f;
    std::string refusal = open_regular(f, path);
    if (refusal.empty())
        *id = f.id();
    return refusal;
}

std::string make_folder(const std::string &dir) {
    std::string os;
    switch (tarvo::make_folders(dir, os)) {
        case tarvo::FolderMade::kOk:
            return "";
        case tarvo::FolderMade::kCannotCreate:
            return "cannot create the folder " + dir + ": " + os;
        case tarvo::FolderMade::kNotFolder:
            break;
    }
    return dir + " is not a folder";
}

std::string place_copy(const std::string &source, const std::string &target) {
    bool usable = false;
    std::string refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;

    // The library's own read of a source: the copy is what the file held from its opening to
    // the end of the read, or the file fails with the reason the conversion would give.
    tarvo::SourceRead in = tarvo::read_source(source, tarvo::kMaxSourceSize);
    switch (in.status) {
        case tarvo::SourceReadStatus::kOk:
            break;
        case tarvo::SourceReadStatus::kCannotOpen:
            return "cannot open " + source + ": " + in.reason;
        case tarvo::SourceReadStatus::kNotRegular:
            return source + " is not a regular file";
        case tarvo::SourceReadStatus::kTooLarge:
            return source + " is too large: " + std::to_string(in.size) + " bytes, at most " +
                   std::to_string(tarvo::kMaxSourceSize) + " bytes";
        case tarvo::SourceReadStatus::kCannotRead:
            return "cannot read " + source + ": " + in.reason;
        case tarvo::SourceReadStatus::kChanged:
            return source + " changed while it was read";
    }

    // A name that says what the file is to a person who finds one left behind.
    std::string temporary, os;
    tarvo::NewFile out;
    bool created = false, taken = true;
    for (int attempt = 0; attempt < 100 && !created && taken; ++attempt) {
        temporary = target + ".copying-" + std::to_string(tarvo::process_id()) + "-" +
                    std::to_string(temporary_count++);
        taken = false;
        created = out.create(temporary, taken, os);
    }
    if (!created)
        return "cannot create " + target + ": " + os;

    auto fail = [&](const std::string &reason) {
        std::string ignored;
        out.close(ignored);
        tarvo::remove_file(temporary);
        return reason;
    };
    if (!in.data.empty() &&
        !out.write(std::span<const uint8_t>(in.data.data(), in.data.size()), os))
        return fail("cannot write " + target + ": " + os);
    // On disk before it has its name, so the name never shows a copy cut short.
    if (!out.flush(os))
        return fail("cannot write " + target + ": " + os);
    if (!out.close(os)) {
        tarvo::remove_file(temporary);
        return "cannot write " + target + ": " + os;
    }
    if (tarvo::rename_to_free_name(temporary, target, taken, os))
        return "";
    tarvo::remove_file(temporary);
    if (!taken)
        return "cannot create " + target + ": " + os;
    // Someone else put a file there in the meantime (another run copying the same source, say):
    // it is the copy when it holds the same bytes.
    refusal = judge_existing(source, target, &usable);
    if (!refusal.empty() || usable)
        return refusal;
    return target + " exists and is a different file";
}

}  // namespace kolvar::convert
