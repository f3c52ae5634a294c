// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/message_box.h"
#include "shell/process_settings.h"
#include "test_files.h"

namespace shell_test {

// Gives the shell tests their common tools: the path of the language file in the source tree, a
// recorder that takes the place of the message box, and a guard for process-wide settings.
// Recorder and guard work by scope: the constructor takes over or copies the state, and the
// destructor puts it back, also when an assertion leaves the test early.
inline std::string ShippedLanguageFile() { return ORVANE_SOURCE_DIR "shell/lang_00.ini"; }

struct RecordedMessage {
  std::string text;
  std::string caption;
  platform::MessageButtons buttons;
  platform::MessageIcon icon;
  // Compares all four fields, so a test can check the complete list of messages at once.
  bool operator==(const RecordedMessage&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordedMessage.
inline void PrintTo(const RecordedMessage& message, std::ostream* out) {
  *out << "{\"" << message.text << "\", \"" << message.caption << "\", buttons "
       << static_cast<int>(message.buttons) << ", icon " << static_cast<int>(message.icon) << "}";
}

// Answers every message box with OK and keeps what it was asked to show.
class MessageRecorder {
 public:
  // The installed function holds this object's address, so a recorder must stay where it was built
  // for as long as it is installed.
  MessageRecorder()
      : previous_(platform::SetMessageBoxFunction(
            [this](const std::string& text, const std::string& caption,
                   platform::MessageButtons buttons, platform::MessageIcon icon) {
              messages.push_back({text, caption, buttons, icon});
              return platform::MessageAnswer::Ok;
            })) {}
  ~MessageRecorder() { platform::SetMessageBoxFunction(previous_); }

  std::vector<RecordedMessage> messages;

 private:
  platform::MessageBoxFunction previous_;
};

// Puts the process-wide settings, the console flag and one environment variable back as they
// were.
class SettingsGuard {
 public:
  SettingsGuard()
      : debugMode_(Settings().DebugMode),
        noSample_(Settings().NoSample),
        programFolder_(Settings().ProgramFolder),
        commonDataFolder_(Settings().CommonDataFolder),
        startFile_(Settings().StartFile),
        debugLogName_(Settings().DebugLogName) {
    if (const char* value = std::getenv("XDG_DATA_HOME")) xdgDataHome_ = value;
  }
  ~SettingsGuard() {
    ProcessSettings& settings = Settings();
    settings.DebugMode = debugMode_;
    settings.NoSample = noSample_;
    settings.ProgramFolder = programFolder_;
    settings.CommonDataFolder = commonDataFolder_;
    settings.StartFile = startFile_;
    settings.DebugLogName = debugLogName_;
    // Cleared rather than restored from a saved value, so a guard belongs where no console exists
    // yet.
    platform::SetConsoleExists(false);
    if (xdgDataHome_) {
      setenv("XDG_DATA_HOME", xdgDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  bool debugMode_;
  bool noSample_;
  std::string programFolder_;
  std::string commonDataFolder_;
  std::string startFile_;
  std::string debugLogName_;
  // Empty when the variable was not set, which is different from set to an empty text; the
  // destructor then removes it.
  std::optional<std::string> xdgDataHome_;
};

}  // namespace shell_test
