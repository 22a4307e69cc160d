#pragma once

// Helpers over any operations type (Ops) of the exact per-bin vector bodies. Internal linkage.

#include <cstdint>

namespace aec {
namespace {

// Rounding half up, as the integer forms' rounding shifts do: the floor of the value plus one half.
template <typename Ops> typename Ops::V RoundHalfUp(typename Ops::V v) {
    return Ops::Floor(Ops::Add(v, Ops::Set(0.5)));
}

// Saturation to the 32-bit range.
template <typename Ops> typename Ops::V Clamp32(typename Ops::V v) {
    return Ops::Min(Ops::Max(v, Ops::Set(INT32_MIN)), Ops::Set(INT32_MAX));
}

} // namespace
} // namespace aec
