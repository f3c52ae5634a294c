// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/debug_log.h"

#include "platform/console.h"
#include "platform/program_paths.h"
#include "platform/text_file.h"
#include "shell/process_settings.h"

namespace {

constexpr int NtPlatform = 2;
constexpr int OldFamilyPlatform = 1;
constexpr int Workstation = 1;

// Linux has no version query; it stands for a current system, which the table has no row for.
const VersionFacts runningSystem{false, NtPlatform, 10, 0, Workstation, false};

}  // namespace

int WindowsVersionClass(const VersionFacts& facts) {
  if (facts.queryFailed) return 0;
  if (facts.platformId == OldFamilyPlatform) return 1;
  if (facts.platformId != NtPlatform) return 0;
  const bool workstation = facts.extendedQueryFailed || facts.productType == Workstation;
  if (facts.major <= 4) return 2;
  if (facts.major == 5 && facts.minor >= 0 && facts.minor <= 2) return 3 + facts.minor;
  if (facts.major == 6) {
    switch (facts.minor) {
      case 0: return workstation ? 6 : 8;
      case 1: return workstation ? 7 : 9;
      case 2: return workstation ? 10 : 11;
      default: break;
    }
  }
  return 99;
}

int WindowsVersionClass() { return WindowsVersionClass(runningSystem); }

std::string DataFolder() {
  const ProcessSettings& settings = Settings();
  return WindowsVersionClass() >= 6 ? settings.CommonDataFolder + "/Brinol/"
                                    : settings.ProgramFolder;
}

void WriteDebugLog(const char* text) {
  const ProcessSettings& settings = Settings();
  if (!settings.DebugMode || text == nullptr) return;
  platform::WriteConsole(text);
  const std::string folder = DataFolder();
  // Folder and file get the user's normal permissions: the log is the user's own, not shared
  // with every account of the machine. A failure leaves the text on the console only.
  if (WindowsVersionClass() >= 6 && !platform::DirectoryExists(folder)) {
    platform::MakeDirectories(folder);
  }
  platform::AppendText(folder + settings.DebugLogName, text);
}
