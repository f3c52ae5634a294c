#include "archive/history_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "history/history_loader.h"
#include "history/window_state.h"

namespace {

constexpr char kDownloadPrefix[] = "Quarex_";

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension after the last dot of the file name, empty when there is none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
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

}  // namespace

bool DownloadStampOfName(const std::string& path, ClockSeconds* stamp) {
  std::string stem = FileNameOf(path);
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
  return ExtensionOf(path) == "ped" ? HistoryFileKind::Energy : HistoryFileKind::DataSamples;
}

std::string PartnerOfHistoryFile(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  if (extension != "phd" && extension != "ped") return "";
  return path.substr(0, path.size() - 3) + (extension == "phd" ? "ped" : "phd");
}

bool ReadHistoryRecords(const std::string& path, HistoryFileKind kind, HistoryFileRecords* records,
                        std::string* error) {
  *records = HistoryFileRecords{};
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat about {};
  if (fstat(descriptor, &about) != 0 || S_ISDIR(about.st_mode)) {
    *error = S_ISDIR(about.st_mode) ? "it is a folder" : std::strerror(errno);
    close(descriptor);
    return false;
  }
  std::string content;
  if (!ReadContent(descriptor, &content)) {
    *error = std::strerror(errno);
    close(descriptor);
    return false;
  }
  records->fileName = FileNameOf(path);
  records->contentSha256 =
      QCryptographicHash::hash(
          QByteArrayView(content.data(), static_cast<qsizetype>(content.size())),
          QCryptographicHash::Sha256)
          .toStdString();
  auto state = std::make_unique<MainWindowState>();
  ResetWindowState(*state);
  state->filesLoaded = kind == HistoryFileKind::DataSamples ? 0 : 1;
  // The loader seeks no partner for a name without an extension and keeps the kind set above;
  // the open descriptor gives the file such a name, of any length.
  const std::string alias = "/proc/self/fd/" + std::to_string(descriptor);
  ReadHistoryText(*state, alias.c_str(), true);
  close(descriptor);

  if (kind == HistoryFileKind::DataSamples) {
    records->samples.assign(state->sampleRecords, state->sampleRecords + state->samplesRead);
    records->tornRecords = state->tornSampleLine ? 1 : 0;
  } else {
    records->energy.assign(state->energyRecords, state->energyRecords + state->energyRecordsRead);
    records->tornRecords = state->tornEnergyLine ? 1 : 0;
  }
  if (!DownloadStampOfName(path, &records->downloadTime)) {
    records->downloadTime = LocalClockSeconds(about.st_mtime);
  }
  return true;
}
