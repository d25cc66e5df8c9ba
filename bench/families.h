// The option families the benchmarks convert: default, elastic keep, elastic replace and
// no-board, each with two systems and with one.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "chain/driver.h"
#include "source/block_scanner.h"
#include "support/generated_program.h"

namespace tarvo::bench {

struct Family {
    const char *name;
    ConvertOptions options;
};

// ConvertOptions: elastic_to_machine, systems, no_board, keep_press_line.
inline constexpr Family kFamilies[] = {
    {"default/2sys", {0, 2, 0, 0}},         {"default/1sys", {0, 1, 0, 0}},
    {"elastic_keep/2sys", {1, 2, 0, 1}},    {"elastic_keep/1sys", {1, 1, 0, 1}},
    {"elastic_replace/2sys", {1, 2, 0, 0}}, {"elastic_replace/1sys", {1, 1, 0, 0}},
    {"no_board/2sys", {1, 2, 1, 1}},        {"no_board/1sys", {1, 1, 1, 1}},
};

inline const Family *family_named(const char *name) {
    for (const Family &f : kFamilies)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// Writes the largest program of the shape whose source the reader accepts (64 MiB) to `path`,
// scaling the rows to the size until the source fills it to within a percent; returns its rows.
inline int write_largest_source(testing::GeneratedProgramShape shape, const std::string &path) {
    const double limit = static_cast<double>(kMaxSourceSize);
    shape.total_rows = static_cast<int>(kMaxSourceSize / static_cast<uint64_t>(shape.row_length));
    for (;;) {
        testing::generated_program(shape).write(path);
        std::error_code ec;
        const auto size = static_cast<double>(std::filesystem::file_size(path, ec));
        if (ec)
            return 0;
        if (size <= limit && size >= 0.99 * limit)
            return shape.total_rows;
        shape.total_rows = static_cast<int>(shape.total_rows * 0.995 * limit / size);
    }
}

}  // namespace tarvo::bench
