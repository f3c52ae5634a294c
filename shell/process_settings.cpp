// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/process_settings.h"

// The single instance is built on the first call; callers share it.
ProcessSettings& Settings() {
  static ProcessSettings settings;
  return settings;
}
