// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// Real path of the running executable (/proc/self/exe), empty when it cannot be read.
std::string ExecutablePath();

// Folder part of a path including the trailing "/" ("/opt/orvane/orvane" -> "/opt/orvane/").
std::string FolderOf(const std::string& path);

// The user's data directory: $XDG_DATA_HOME, else ~/.local/share; no trailing "/".
// Empty when neither the variable nor a home directory is known.
std::string UserDataFolder();

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Creates the directory and its missing parents with the permissions of mode (less the umask);
// the folders that exist already stay as they are.
bool MakeDirectories(const std::string& path, unsigned mode = 0777);

}  // namespace platform
