// A small deterministic generator (xorshift), so that every run of a test builds the same rows
// and programs.
#pragma once

#include <cstdint>

namespace tarvo::testing {

struct Random {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // A number from 0 to n - 1 (n > 0).
    uint32_t below(uint32_t n) { return next() % n; }
    int below(int n) { return static_cast<int>(below(static_cast<uint32_t>(n))); }
};

}  // namespace tarvo::testing
