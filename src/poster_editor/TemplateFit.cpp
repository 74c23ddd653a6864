/*
 * Computes one scale factor from the side being fitted, derives the other side from it, and
 * centres the result; x is negative when the fitted width exceeds CW.
 */
#include "poster_editor/TemplateFit.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined for any double.
std::int64_t Truncate(double value) {
    // NaN is the only value unequal to itself, and it maps to 0.
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace

TemplateFit FitTemplate(std::int64_t pw, std::int64_t ph, std::int64_t W, std::int64_t H, std::int64_t CW) {
    double scale;
    std::int64_t dw;
    if (ph < pw) {
        scale = static_cast<double>(W) / static_cast<double>(pw);
        dw = W;
    } else {
        scale = static_cast<double>(H) / static_cast<double>(ph);
        // Example: pw 100, ph 200, H 700 gives scale 3.5, dw 350, dh 700.
        dw = Truncate(static_cast<double>(pw) / static_cast<double>(ph) * static_cast<double>(H));
    }
    const std::int64_t dh = Truncate(static_cast<double>(ph) * scale);
    const double x = static_cast<double>(CW - dw) / 2.0;
    return {x, dw, dh};
}
