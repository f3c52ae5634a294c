// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/start_up.h"

#include <exception>

#include "platform/console.h"
#include "platform/message_box.h"
#include "platform/program_paths.h"
#include "shell/command_line.h"
#include "shell/debug_log.h"
#include "shell/language_strings.h"

namespace {

void ShowError(const char* text) {
  platform::ShowMessageBox(text, "Error", platform::MessageButtons::Ok,
                           platform::MessageIcon::Error);
}

// Tests the same flag that made RunProgram open the console, so every exit path can call it.
void ReleaseConsole() {
  if (Settings().DebugMode) platform::SetConsoleExists(false);
}

}  // namespace

void SettleFolders(ProcessSettings& settings) {
  settings.ProgramFolder = platform::FolderOf(platform::ExecutablePath());
  settings.CommonDataFolder = platform::UserDataFolder();
  settings.DebugLogName = "debugdataview.log";
}

int RunProgram(const std::function<void()>& runWindows) {
  ProcessSettings& settings = Settings();
  WriteDebugLog("\nAllocate console ...");
  if (settings.DebugMode) {
    platform::SetConsoleExists(true);
    WriteDebugLog("Debug screen\n\r");
  }
  if (AllocLanguageStrings() != 0) {
    ShowError("Low memory for strings !");
    ReleaseConsole();
    return 4;
  }
  // Number 0 selects lang_00.ini; an unopenable file (1) and a missing section line (2) both end
  // here with exit code 5.
  if (LoadLanguageStrings(0) != 0) {
    ShowError("Cannot load language strings file !");
    FreeLanguageStrings();
    ReleaseConsole();
    return 5;
  }
  settings.ReadUsbEvent.Reset();
  // An exception that escapes the windows is shown and then swallowed, so the console and strings
  // are still released and the exit code stays 0.
  try {
    runWindows();
  } catch (...) {
    ShowCurrentException();
  }
  ReleaseConsole();
  FreeLanguageStrings();
  return 0;
}

int RunOrvane(const std::vector<std::string>& arguments, const std::function<void()>& runWindows) {
  // Both steps must precede RunProgram: its first log call already needs DebugMode and the
  // folders, and the language file is looked up in ProgramFolder.
  ReadCommandLine(arguments, Settings());
  SettleFolders(Settings());
  return RunProgram(runWindows);
}

void ShowCurrentException() {
  std::string message;
  // Rethrowing is how the handler recovers the exception's type; with none in flight the pointer
  // is null and the box appears with empty text.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      message = exception.what();
    } catch (...) {
    }
  }
  platform::ShowMessageBox(message, "orvane", platform::MessageButtons::Ok,
                           platform::MessageIcon::Error);
}
