// Choosing between two values without a branch. The modes, selections and settings of a
// program's rows change from row to row in no pattern the processor could guess, so a test on
// them that branches is often guessed wrong; the row translation and the passes choose such
// values with masks instead.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tarvo {

// All bits set when c holds, else 0.
template <typename T>
requires std::is_unsigned_v<T>
constexpr T mask_if(bool c) {
    return static_cast<T>(-static_cast<T>(c));
}

// if_true when c holds, else if_false.
template <typename T>
requires std::is_unsigned_v<T>
constexpr T choose(bool c, T if_true, T if_false) {
    return static_cast<T>(if_false ^ ((if_true ^ if_false) & mask_if<T>(c)));
}

static_assert(choose<uint8_t>(true, 3, 200) == 3 && choose<uint8_t>(false, 3, 200) == 200);
static_assert(choose<uint16_t>(true, 0x8000, 1) == 0x8000 && mask_if<uint16_t>(true) == 0xFFFF);

}  // namespace tarvo
