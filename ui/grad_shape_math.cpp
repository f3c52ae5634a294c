// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grad_shape_math.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Works out the gradient shape's sizes, colours and text position in integers, from the arguments
// alone. MulDiv is the base: GradientColour blends each component with it, and the band edges come
// from it. GradFillBands and GradFillRings pair each strip or ring with its blended colour, in
// painting order.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t magnitude = std::llabs(product);
  const int64_t divisor = std::llabs(static_cast<int64_t>(c));
  int64_t quotient = magnitude / divisor;
  // Rounds the magnitude and leaves the sign for later: -7 * 1 / 2 gives 3 with remainder 1, so 4,
  // and then -4.
  if (2 * (magnitude % divisor) >= divisor) ++quotient;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>(negative ? -quotient : quotient);
}

Rgb GradientColour(Rgb face, Rgb grad, int step, int steps) {
  return Rgb{(face.red + MulDiv(step, grad.red - face.red, steps)) & 0xFF,
             (face.green + MulDiv(step, grad.green - face.green, steps)) & 0xFF,
             (face.blue + MulDiv(step, grad.blue - face.blue, steps)) & 0xFF};
}

GradGeometry DrawingGeometry(GradShapeType shape, int width, int height) {
  GradGeometry geometry{width, height, width, height};
  const bool square = shape == GradShapeType::Square || shape == GradShapeType::RoundSquare ||
                      shape == GradShapeType::Circle;
  if (!square) return geometry;
  if (width > height) {
    geometry.imageWidth = height;
    geometry.rectRight = width - (width - height);
  } else {
    geometry.imageHeight = width;
    geometry.rectBottom = height - (height - width);
  }
  return geometry;
}

std::vector<GradBand> GradFillBands(Rgb face, Rgb grad, int height) {
  std::vector<GradBand> bands;
  for (int n = 255; n >= 1; --n) {
    // A band starts where that of n - 1 ends, so no gap opens. With height 20, n = 3 covers row 0
    // (60/150 rounds to 0, 80/150 to 1), n = 1 is empty, and bands from n = 150 up start below the
    // image.
    const int top = MulDiv(n, height, 150);
    const int bottom = MulDiv(n + 1, height, 150);
    if (top >= height || bottom <= top) continue;
    bands.push_back(GradBand{n, top, bottom, GradientColour(face, grad, n, 255)});
  }
  return bands;
}

std::vector<GradRing> GradFillRings(Rgb face, Rgb grad, int width, int height) {
  // Half the shorter side keeps each ring's size above zero: 20 by 7 gives 3 rings, the innermost
  // 3 high.
  const int steps = std::min(width, height) / 2;
  std::vector<GradRing> rings;
  rings.reserve(static_cast<size_t>(std::max(steps, 0)));
  for (int n = 0; n < steps; ++n)
    rings.push_back(GradRing{n, GradientColour(face, grad, n, steps)});
  return rings;
}

int TextLeft(GradTextAlign align, int width, int textWidth) {
  switch (align) {
    case GradTextAlign::LeftJustify: return 2;
    case GradTextAlign::RightJustify: return width - textWidth - 3;
    case GradTextAlign::Center: break;
  }
  return (width - textWidth) / 2;
}

int TextTop(int height, int textHeight) { return (height - textHeight) / 2; }
