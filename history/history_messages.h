// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Caption of the message boxes of the history files and the export.
inline constexpr char kHistoryMessageCaption[] = "Kelsa Data View";
