// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    // The process id keeps test programs that run side by side apart, and the counter separates
    // the folders of one process. A folder left by an earlier process with the same id is cleared
    // first.
    path_ = std::filesystem::temp_directory_path() /
            ("orvane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(path_, error);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // the path is returned. A subfolder in name has to exist already.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
    return File(name);
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs two decimal digits into one byte: 23 gives 2 * 16 + 3 = 35, which is 0x23. Holds for 0 to
// 99.
inline int Bcd(int value) { return value / 10 * 16 + value % 10; }

inline std::string Line(const std::vector<int>& numbers) {
  std::string line;
  // Each number gets a space after it, the last one too, because the loader ignores a number that
  // no space follows.
  for (int n : numbers) line += std::to_string(n) + " ";
  return line + "\r\n";
}

// A data-sample line of 2013 with a few non-zero words, as a download writes it.
inline std::string SampleLine(int month, int day, int hour, int minute, int power = 1000) {
  std::vector<int> bytes(32, 0);
  const int date[6] = {13, month, day, hour, minute, 0};
  for (size_t k = 0; k < 6; ++k) bytes[k] = Bcd(date[k]);
  bytes[8] = 0x0D;  // string 1 at 350.0 V
  bytes[9] = 0xAC;
  // High byte first: 1000 becomes 3 and 232. The value has to stay within 0 to 65535 for both
  // parts to fit a byte.
  bytes[28] = power >> 8;
  bytes[29] = power & 0xFF;
  return Line(bytes);
}

inline std::string EnergyLine(int month, int day, int energy) {
  return Line({13, Bcd(month), Bcd(day), 0, energy >> 8, energy & 0xFF, 0, 0});
}

struct ShownMessage {
  std::string text;
  std::string caption;
  platform::MessageButtons buttons;
  platform::MessageIcon icon;
};

// Records every message box while it lives and answers questions with `answer`.
class MessageRecorder {
 public:
  explicit MessageRecorder(platform::MessageAnswer answer = platform::MessageAnswer::No) {
    // The installed function holds this recorder's address, so the recorder must stay where it is
    // while installed. A second recorder takes over until it ends and then puts the first one
    // back, so nested recorders have to end in reverse order.
    previous_ = platform::SetMessageBoxFunction(
        [this, answer](const std::string& text, const std::string& caption,
                       platform::MessageButtons buttons, platform::MessageIcon icon) {
          shown.push_back({text, caption, buttons, icon});
          // The chosen answer goes to yes-or-no questions; a plain notice gets Ok.
          return buttons == platform::MessageButtons::YesNo ? answer : platform::MessageAnswer::Ok;
        });
  }
  ~MessageRecorder() { platform::SetMessageBoxFunction(std::move(previous_)); }
  std::vector<ShownMessage> shown;

 private:
  platform::MessageBoxFunction previous_;
};

}  // namespace testing_support
