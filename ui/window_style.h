// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's style: the platform's Fusion style with the two pictures it loads from image files
// at start-up drawn in code instead. Reading them would make Qt load every image-format plugin
// on the system (a few milliseconds) before the window's first paint. Line edit panels are drawn
// from one picture of Fusion's own, kept. Other styles stay as they are.
// The control with the focus is framed in two pixels of the highlight colour (QFocusFrame drawn
// by the style).
void UseWindowStyle();
