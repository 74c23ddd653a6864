#pragma once

#include <cstdint>
#include <functional>

namespace framework {

// A whole number from low to high, both included (any two Int64 values, in either order), from the
// application's shared generator.
std::int64_t RandomInRange(std::int64_t low, std::int64_t high);
// Replaces the generator (tests); an empty function restores the real one.
void SetRandomSource(std::function<std::int64_t(std::int64_t, std::int64_t)> source);

}  // namespace framework
