/*
 * Gives whole numbers from Qt's global generator, or from a function installed by SetRandomSource,
 * which receives low and high as given, before any swap.
 */
#include "framework/files/Random.h"

#include <QRandomGenerator>

#include <limits>
#include <utility>

namespace framework {

namespace {
std::function<std::int64_t(std::int64_t, std::int64_t)>& Source() {
    static std::function<std::int64_t(std::int64_t, std::int64_t)> source;
    return source;
}
}  // namespace

std::int64_t RandomInRange(std::int64_t low, std::int64_t high) {
    if (Source()) return Source()(low, high);
    if (high < low) std::swap(low, high);
    // In unsigned arithmetic, where the width of the whole Int64 range is still a number.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    QRandomGenerator& generator = *QRandomGenerator::global();
    // If the range covers all 2^64 values, span + 1 would wrap to 0, so a raw 64-bit draw is used.
    // Otherwise, low -2 and high 3 give span 5 and an offset from 0 to 5.
    const std::uint64_t offset = span == std::numeric_limits<std::uint64_t>::max() ? generator.generate64()
                                                                                   : generator.bounded(quint64(span) + 1);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

void SetRandomSource(std::function<std::int64_t(std::int64_t, std::int64_t)> source) {
    Source() = std::move(source);
}

}  // namespace framework
