#pragma once

#include <QImage>

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

// An opaque picture that costs about as much to encode and decode as a scanned page or a photo: soft
// gradients, flat blocks like printed areas, and grain on every pixel (a plain gradient would compress to
// almost nothing and decode far faster than a real template).
inline QImage PhotoLikeImage(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    constexpr double kTau = 6.283185307179586;
    std::vector<int> columnShade(static_cast<std::size_t>(width) * 3);
    std::vector<int> rowShade(static_cast<std::size_t>(height) * 3);
    for (int c = 0; c < 3; ++c) {
        const double phase = 0.37 * seed + 1.1 * c;
        for (int x = 0; x < width; ++x)
            columnShade[static_cast<std::size_t>(x) * 3 + c] =
                static_cast<int>(60 * std::sin(kTau * (1.3 + 0.4 * c) * x / width + phase));
        for (int y = 0; y < height; ++y)
            rowShade[static_cast<std::size_t>(y) * 3 + c] =
                static_cast<int>(50 * std::cos(kTau * (0.8 + 0.3 * c) * y / height + 2 * phase));
    }
    std::uint32_t state = seed * 2654435761u + 0x9e3779b9u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // Bands of "print": a darker, flatter stretch every so often, as text blocks and boxes are.
        const bool printed = (y / 97 + seed) % 5 == 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t noise = next();
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                int value = 128 + columnShade[static_cast<std::size_t>(x) * 3 + c] +
                            rowShade[static_cast<std::size_t>(y) * 3 + c];
                if (printed && (x / 53) % 3 != 0) value = 40 + 10 * c;
                value += static_cast<int>((noise >> (8 * c)) & 7) - 4;  // film grain
                rgb[c] = value < 0 ? 0 : value > 255 ? 255 : value;
            }
            line[x] = 0xff000000u | (static_cast<std::uint32_t>(rgb[0]) << 16) |
                      (static_cast<std::uint32_t>(rgb[1]) << 8) | static_cast<std::uint32_t>(rgb[2]);
        }
    }
    return image;
}

}  // namespace bench
