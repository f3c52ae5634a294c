// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

// Finds the folders of the program and the user, and tests for or creates files' folders; failure
// shows as an empty string or false.
std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so one byte stays free for it.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  buffer[length] = '\0';
  char resolved[PATH_MAX];
  // Without a resolvable target, as when the executable was deleted while running, the link's own
  // text is returned.
  if (realpath(buffer, resolved) == nullptr)
    return std::string(buffer, static_cast<size_t>(length));
  return resolved;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty value is passed over in favour of the home directory.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return {};
  std::string folder = home;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/.local/share";
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  // Starting at 1 skips the root slash: "/a/b" makes "/a", then "/a/b", where npos takes the whole
  // path and ends the loop.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST also comes when a plain file has the name, so the final test decides.
  return DirectoryExists(path);
}

}  // namespace platform
