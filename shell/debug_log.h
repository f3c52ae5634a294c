// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What the version query of the running system reports. On Linux the running system reports a
// current system (see WindowsVersionClass()).
struct VersionFacts {
  bool queryFailed = false;
  int platformId = 2;  // 1: the old consumer family, 2: NT
  int major = 0;
  int minor = 0;
  int productType = 1;  // 1: workstation
  bool extendedQueryFailed = false;
};

// The version class table: 0 unknown, 1 old family, 2..5 NT up to 5.2, 6..11 NT 6.x, 99 other NT.
int WindowsVersionClass(const VersionFacts& facts);
// The class of the running system: always 6 or more here.
int WindowsVersionClass();

// CommonDataFolder + "/Brinol/" for class 6 or more, else ProgramFolder; ends in "/".
std::string DataFolder();

// Appends text unchanged to the console and to DataFolder() + DebugLogName; nothing at all unless
// DebugMode is set. Creates the folder and the file on first use.
void WriteDebugLog(const char* text);
