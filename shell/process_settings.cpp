/*
 * Holds the one settings object, constructed on the first Settings() call.
 */
#include "shell/process_settings.h"

ProcessSettings& Settings() {
  static ProcessSettings settings;
  return settings;
}
