#pragma once

#include <QFont>

// Every text of the program is set in "DejaVu Sans", asked for by name: installing the
// font alone does not make Qt choose it, and the same family on every machine keeps
// measured sizes equal in the window, on paper and in tests.
namespace AppFont {

inline constexpr const char* kFamily = "DejaVu Sans";

// A font of the family at a size in pixels (one point of the original layout is one pixel).
QFont font(double pixelSize, bool bold = false);

}  // namespace AppFont
