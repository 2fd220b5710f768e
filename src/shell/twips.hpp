// Window sizes and positions are given in twips: 15 to a pixel at 96 dpi.
#pragma once

#include <QRect>

namespace brondale {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) { return twips / kTwipsPerPixel; }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace brondale
