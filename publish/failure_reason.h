// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A library's or the system's message as the reason within a line "<sink>: <reason>; ...":
// capitalised words lower-cased, names in capitals kept, no full stop
// ("Connection Refused: not authorised." -> "connection refused: not authorised",
// "SSL certificate problem" stays).
std::string FailureReason(std::string message);
