// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tolvex {

// Where the hidapi layer reads a device's report descriptor: root/<node>/device/report_descriptor
// for the node /dev/<node>. hidraw keeps it under /sys/class/hidraw; tests point it elsewhere
// before the library opens.
void SetHidrawSysfsRoot(const std::string& root);

}  // namespace tolvex
