// The option families the benchmarks convert: default, elastic keep, elastic replace and
// no-board, each with two systems and with one.
#pragma once

#include <cstring>

#include "chain/driver.h"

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

}  // namespace tarvo::bench
