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

// The whole content of an open file, read from its start; false with errno set when it fails.
bool ReadContent(int descriptor, std::string* content) {
  content->clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(descriptor, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content->append(buffer, static_cast<size_t>(got));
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

// The count of numbers on a line (its line end left out): numbers of digits, each followed by
// one space, the last perhaps without; -1 for a line that holds anything else.
int NumbersInLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  int numbers = 0;
  for (size_t at = 0; at < line.size();) {
    const size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == start) return -1;
    ++numbers;
    if (at < line.size() && line[at++] != ' ') return -1;
  }
  return numbers;
}

// The first line of a file (from 1) without the width of its kind, with its count of numbers
// (-1 for other text); a last line without a line end may be shorter: it is a torn record.
struct WrongLine {
  int line = 0;  // 0 when every line fits
  int numbers = 0;
};

WrongLine FirstWrongLine(const std::string& content, int width) {
  int line = 0;
  for (size_t at = 0; at < content.size(); ++at) {
    const size_t end = std::min(content.find('\n', at), content.size());
    const int numbers = NumbersInLine(std::string_view(content).substr(at, end - at));
    ++line;
    const bool torn = end == content.size() && numbers >= 0 && numbers < width;
    if (numbers != width && !torn) return {line, numbers};
    at = end;
  }
  return {};
}

std::string RefusalText(const WrongLine& wrong, bool samples) {
  const std::string kind =
      samples ? "32 numbers of a data-sample file" : "8 numbers of an energy file";
  const std::string line = "line " + std::to_string(wrong.line);
  if (wrong.numbers < 0) return line + " holds other text than the " + kind;
  return line + " holds " + std::to_string(wrong.numbers) + " numbers, not the " + kind;
}

// Opens a regular file and reads it whole; its descriptor, or -1 with the reason in error. A
// FIFO opens at once without waiting for a writer, and is refused like any file that is not a
// regular one.
int OpenAndRead(const std::string& path, struct stat* about, std::string* content,
                std::string* error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  std::string reason;
  if (fstat(descriptor, about) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(about->st_mode)) {
    reason = NotAFileReason(about->st_mode);
  } else if (!ReadContent(descriptor, content)) {
    reason = std::strerror(errno);
  }
  if (reason.empty()) return descriptor;
  *error = reason;
  close(descriptor);
  return -1;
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
  std::string content, error;
  const int descriptor = OpenAndRead(path, &about, &content, &error);
  if (descriptor < 0) return false;
  close(descriptor);
  *digest = Sha256Of(content);
  return true;
}

bool ReadHistoryRecords(const std::string& path, HistoryFileKind kind, HistoryFileRecords* records,
                        std::string* error) {
  *records = HistoryFileRecords{};
  struct stat about {};
  std::string content;
  const int descriptor = OpenAndRead(path, &about, &content, error);
  if (descriptor < 0) return false;
  records->fileName = BaseNameOf(path);
  records->contentSha256 = Sha256Of(content);
  const bool samples = kind == HistoryFileKind::DataSamples;
  const WrongLine wrong =
      FirstWrongLine(content, samples ? DataSampleRecord::kSize : EnergyRecord::kSize);
  if (wrong.line != 0) {
    records->refusal = RefusalText(wrong, samples);
    close(descriptor);
    return true;
  }
  close(descriptor);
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
