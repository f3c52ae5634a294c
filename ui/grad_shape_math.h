// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// The arithmetic of the gradient shape, free of any window so that it can be checked directly.

// a * b / c without overflow, rounded to the nearest integer with halves away from zero.
// -1 when c is 0, as the platform's own MulDiv answers.
int MulDiv(int a, int b, int c);

// A colour as red, green and blue components 0..255.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// face + MulDiv(step, grad - face, steps) per component, keeping the low 8 bits.
Rgb GradientColour(Rgb face, Rgb grad, int step, int steps);

enum class GradShapeType { Rectangle, Square, RoundRect, RoundSquare, Ellipse, Circle };
enum class GradTextAlign { LeftJustify, RightJustify, Center };

// Size of the off-screen image and the drawing rectangle's right and bottom edges for a control
// of width x height: square shapes use the square of the shorter side at the top left.
struct GradGeometry {
  int imageWidth = 0;
  int imageHeight = 0;
  int rectRight = 0;
  int rectBottom = 0;
};
GradGeometry DrawingGeometry(GradShapeType shape, int width, int height);

// One band of the vertical gradient: rows [top, bottom) in one colour. Bands come in painting
// order (n = 255 down to 1); those entirely below the image or empty are left out.
struct GradBand {
  int n = 0;
  int top = 0;
  int bottom = 0;
  Rgb colour;
};
std::vector<GradBand> GradFillBands(Rgb face, Rgb grad, int height);

// One ring of the edge-inwards gradient: the area from (inset, inset) to (w - inset, h - inset),
// right and bottom edges excluded, in one colour; rings in painting order (outermost first).
struct GradRing {
  int inset = 0;
  Rgb colour;
};
std::vector<GradRing> GradFillRings(Rgb face, Rgb grad, int width, int height);

// Where the one-line text starts in a control of width x height.
int TextLeft(GradTextAlign align, int width, int textWidth);
int TextTop(int height, int textHeight);
