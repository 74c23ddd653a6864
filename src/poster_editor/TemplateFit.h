#pragma once

#include <cstdint>

// Where a template of pw x ph pixels lands on a canvas of W x H points: fitted to the width when it is
// wider than tall, otherwise to the height, top edge at 0 and centred across the canvas width CW. The
// arithmetic is IEEE double with exactly two truncations toward zero, so a fit may fall one point short.
struct TemplateFit {
    double x;
    std::int64_t width;
    std::int64_t height;
};

TemplateFit FitTemplate(std::int64_t pw, std::int64_t ph, std::int64_t W, std::int64_t H, std::int64_t CW);
