#pragma once

#include <QString>

class okienko;

namespace testing_support {

// Two layouts of template 0 that differ in every one of the 19 values, for saving one over the other.
enum class Layout { A, B };

void ApplyLayout(okienko& window, Layout layout);
// Empty when the window shows exactly that layout; otherwise the first difference.
QString LayoutDifference(okienko& window, Layout layout);

}  // namespace testing_support
