// Stands in for the application's debug log writer until it is built: appends to the same file.
#include "app/debug_log.h"
#include "app/process_settings.h"
#include "platform/program_paths.h"
#include "platform/text_file.h"

std::string DataFolder() { return Settings().CommonDataFolder + "/Brinol/"; }

void WriteDebugLog(const char* text) {
  if (!Settings().DebugMode) return;
  platform::MakeDirectories(DataFolder());
  platform::AppendText(DataFolder() + Settings().DebugLogName, text);
}
