// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/history_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "history/history_loader.h"
#include "platform/text_file.h"

namespace {

constexpr char kDownloadPrefix[] = "Quarex_";

// The extension after the last dot of the file name, empty when there is none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = BaseNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool ReadNumber(const std::string& text, size_t at, size_t digits, int* value) {
  *value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

// No history file comes near this: 1022 lines of 32 numbers fill under 130 KiB.
constexpr off_t kLargestHistoryFile = 16 * 1024 * 1024;
constexpr char kTooLarge[] = "too large for a history file";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Hands the content of an open file, from its start, to take block by block; false with errno
// set when it fails, or when take refuses a block.
template <typename Take>
bool ReadBlocks(int descriptor, Take take) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(descriptor, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!take(std::string_view(buffer, static_cast<size_t>(got)))) return false;
    at += got;
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Why an open file is not read: what it is instead of a regular file.
std::string NotAFileReason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "it is not a regular file";
}

// What a line holds (its line end left out): numbers of digits, each followed by one space, the
// last perhaps without.
struct LineShape {
  int numbers = 0;          // -1 for a line that holds anything else
  std::string_view noByte;  // the first number above 255, empty when there is none
};

LineShape ShapeOfLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  LineShape shape;
  for (size_t at = 0; at < line.size();) {
    const size_t start = at;
    int value = 0;  // held at 256 once above 255
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
      value = std::min(value * 10 + (line[at] - '0'), 256);
    }
    if (at == start) return {-1, {}};
    if (value > 255 && shape.noByte.empty()) shape.noByte = line.substr(start, at - start);
    ++shape.numbers;
    if (at < line.size() && line[at++] != ' ') return {-1, {}};
  }
  return shape;
}

// Why a file's text is no history of its kind, empty when it is one: no line at all, a
// byte-order mark, a number that is no byte, or a line without the width of its kind's record
// (a last line without a line end may be shorter: it is a torn record).
std::string RefusalOf(const std::string& content, bool samples) {
  if (content.empty()) return "holds no records";
  if (content.starts_with(kByteOrderMark)) {
    return "it begins with a UTF-8 byte-order mark, which no history file holds";
  }
  const int width = samples ? DataSampleRecord::kSize : EnergyRecord::kSize;
  const std::string kind =
      samples ? "32 numbers of a data-sample file" : "8 numbers of an energy file";
  int line = 0;
  for (size_t at = 0; at < content.size(); ++at) {
    const size_t end = std::min(content.find('\n', at), content.size());
    const LineShape shape = ShapeOfLine(std::string_view(content).substr(at, end - at));
    const std::string where = "line " + std::to_string(++line);
    if (!shape.noByte.empty()) {
      return where + " holds " + std::string(shape.noByte) + ", which is no byte";
    }
    const bool torn = end == content.size() && shape.numbers >= 0 && shape.numbers < width;
    if (shape.numbers < 0) return where + " holds other text than the " + kind;
    if (shape.numbers != width && !torn) {
      return where + " holds " + std::to_string(shape.numbers) + " numbers, not the " + kind;
    }
    at = end;
  }
  return "";
}

// Opens a regular file; its descriptor, or -1 with the reason in error. A FIFO opens at once
// without waiting for a writer, and is refused like any file that is not a regular one.
int OpenRegularFile(const std::string& path, struct stat* about, std::string* error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  if (fstat(descriptor, about) != 0) {
    *error = std::strerror(errno);
  } else if (!S_ISREG(about->st_mode)) {
    *error = NotAFileReason(about->st_mode);
  } else {
    return descriptor;
  }
  close(descriptor);
  return -1;
}

// The whole content of a regular file up to kLargestHistoryFile; false with the reason in error
// when it cannot be read, and with tooLarge set when it is larger (told by its size at once, and
// by what is read of a file that grows meanwhile).
bool ReadHistoryText(int descriptor, const struct stat& about, std::string* content, bool* tooLarge,
                     std::string* error) {
  content->clear();
  *tooLarge = about.st_size > kLargestHistoryFile;
  if (*tooLarge) return false;
  content->reserve(static_cast<size_t>(about.st_size));
  const bool read = ReadBlocks(descriptor, [&](std::string_view block) {
    *tooLarge = content->size() + block.size() > static_cast<size_t>(kLargestHistoryFile);
    if (!*tooLarge) content->append(block);
    return !*tooLarge;
  });
  if (!read && !*tooLarge) *error = std::strerror(errno);
  return read;
}

std::string Sha256Of(const std::string& content) {
  return QCryptographicHash::hash(
             QByteArrayView(content.data(), static_cast<qsizetype>(content.size())),
             QCryptographicHash::Sha256)
      .toStdString();
}

}  // namespace

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool DownloadStampOfName(const std::string& path, ClockSeconds* stamp) {
  std::string stem = BaseNameOf(path);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  // Quarex_YYMMDD_HHhMMmSS
  const std::string prefix = kDownloadPrefix;
  if (stem.size() != prefix.size() + 15 || !stem.starts_with(prefix)) return false;
  const std::string stampText = stem.substr(prefix.size());
  int year, month, day, hour, minute, second;
  if (!ReadNumber(stampText, 0, 2, &year) || !ReadNumber(stampText, 2, 2, &month) ||
      !ReadNumber(stampText, 4, 2, &day) || stampText[6] != '_' ||
      !ReadNumber(stampText, 7, 2, &hour) || stampText[9] != 'h' ||
      !ReadNumber(stampText, 10, 2, &minute) || stampText[12] != 'm' ||
      !ReadNumber(stampText, 13, 2, &second)) {
    return false;
  }
  ClockDay dayNumber;
  if (!CalendarDay(2000 + year, month, day, &dayNumber) || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  *stamp = dayNumber * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return true;
}

HistoryFileKind KindOfHistoryFile(const std::string& path) {
  return Lower(ExtensionOf(path)) == "ped" ? HistoryFileKind::Energy : HistoryFileKind::DataSamples;
}

std::string PartnerOfHistoryFile(const std::string& path) {
  const std::string extension = Lower(ExtensionOf(path));
  if (extension != "phd" && extension != "ped") return "";
  // The partner's extension in the same case, letter by letter: .PHD and .PED, .phd and .ped.
  std::string partner = path;
  char& middle = partner[partner.size() - 2];
  const bool upper = middle >= 'A' && middle <= 'Z';
  middle = extension == "phd" ? (upper ? 'E' : 'e') : (upper ? 'H' : 'h');
  return partner;
}

bool ReadFileSha256(const std::string& path, std::string* digest) {
  struct stat about {};
  std::string error;
  const int descriptor = OpenRegularFile(path, &about, &error);
  if (descriptor < 0) return false;
  // Block by block: a file of any size costs no more memory than a block.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const bool read = ReadBlocks(descriptor, [&hash](std::string_view block) {
    hash.addData(QByteArrayView(block.data(), static_cast<qsizetype>(block.size())));
    return true;
  });
  close(descriptor);
  if (read) *digest = hash.result().toStdString();
  return read;
}

bool ReadHistoryRecords(const std::string& path, HistoryFileKind kind, HistoryFileRecords* records,
                        std::string* error) {
  *records = HistoryFileRecords{};
  struct stat about {};
  const int descriptor = OpenRegularFile(path, &about, error);
  if (descriptor < 0) return false;
  std::string content;
  bool tooLarge = false;
  const bool read = ReadHistoryText(descriptor, about, &content, &tooLarge, error);
  close(descriptor);
  if (!read && !tooLarge) return false;
  records->fileName = BaseNameOf(path);
  const bool samples = kind == HistoryFileKind::DataSamples;
  if (tooLarge) {
    records->refusal = kTooLarge;
    return true;
  }
  // Known by its content even when refused: an empty energy file may be the archive's own.
  records->contentSha256 = Sha256Of(content);
  records->refusal = RefusalOf(content, samples);
  if (!records->refusal.empty()) return true;
  // The text read is the one stored: the loader reads its lines as it reads a file's.
  platform::TextLineReader reader;
  reader.OpenText(content);
  LoadedHistory history;
  if (samples) {
    ReadDataSampleLines(reader, true, history);
    records->samples = std::move(history.sampleRecords);
    records->tornRecords = history.tornSampleLine ? 1 : 0;
  } else {
    ReadEnergyLines(reader, history);
    records->energy = std::move(history.energyRecords);
    records->tornRecords = history.tornEnergyLine ? 1 : 0;
  }
  if (!DownloadStampOfName(path, &records->downloadTime)) {
    records->downloadTime = LocalClockSeconds(about.st_mtime);
  }
  return true;
}
