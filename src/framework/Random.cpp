/*
 * Draws integers in an inclusive range, from a replaceable source when one is set, else from Qt's
 * global generator.
 */
#include "framework/Random.h"

#include <QRandomGenerator>

namespace framework {

namespace {
std::function<std::int64_t(std::int64_t, std::int64_t)>& Source() {
    static std::function<std::int64_t(std::int64_t, std::int64_t)> source;
    return source;
}
}  // namespace

std::int64_t RandomInRange(std::int64_t low, std::int64_t high) {
    if (Source()) return Source()(low, high);
    // bounded's upper end is exclusive, so high + 1 makes high itself reachable.
    return QRandomGenerator::global()->bounded(static_cast<qint64>(low), static_cast<qint64>(high) + 1);
}

void SetRandomSource(std::function<std::int64_t(std::int64_t, std::int64_t)> source) {
    Source() = std::move(source);
}

}  // namespace framework
