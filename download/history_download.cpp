#include "download/history_download.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "download/adapter_lock.h"
#include "history/history_loader.h"
#include "link/device_link.h"
#include "platform/program_paths.h"
#include "platform/text_file.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

std::unique_ptr<SerialPortParameter> CurrentPortParameter;

namespace {

constexpr int kAttempts = 3;

constexpr uint16_t kPointerDefaults[8] = {0x1B00, 0x3B00, 0x0400, 0x1AD0,
                                          0x0040, 0x8000, 0x02C0, 0x0300};
constexpr uint16_t kEnergyPointerMinimum = 0x0400;
// Entry bytes of pointers 0..7, counted from the base entry byte.
constexpr uint8_t kEntryOffsets[8] = {0, 1, 2, 3, 4, 5, 8, 9};
constexpr int kTableByteAt = 54;
constexpr int kBlockAt = 9;
// The last frame byte read from each reply: the header only, the base entry byte, the entry's
// low byte.
constexpr int kHeaderEnd = 8;
constexpr int kPointerTableEnd = kTableByteAt + 1;
constexpr int kPointerEnd = 12;

// One history area of the controller and how its phase reads it.
struct HistoryArea {
  const char* title;     // dialog title and first label
  const char* waitText;  // label after each block
  uint8_t areaByte;
  int blockSize;
  int areaStart;
  int areaEnd;
  int startEntry;
  int stopEntry;
  const char* extension;
  int blockKind;
  int blocksPerRecord;
  const char* records;  // what the user is told its records are
};

constexpr HistoryArea kDataSamples = {"Data records downloading",
                                      "Please wait ...  data records downloading",
                                      0xEF,
                                      16,
                                      0x0040,
                                      0x8000,
                                      4,
                                      5,
                                      ".phd",
                                      1,
                                      2,
                                      "data samples"};
constexpr HistoryArea kEnergyRecords = {"Energy data records downloading",
                                        "Please wait ...  energy data records downloading",
                                        0x27,
                                        8,
                                        0x0400,
                                        0x1AD0,
                                        2,
                                        3,
                                        ".ped",
                                        2,
                                        1,
                                        "energy records"};

// How many stamps, from the start time's on, a download tries before giving up on its pair.
constexpr int kStampTries = 1000;

DownloadClock downloadClock = platform::CurrentLocalTime;

// One file of the pair a download writes, made new for it.
struct HistoryFile {
  std::string path;
  platform::NewTextFile file;
  std::string pending;  // the first block of a data sample, written together with its second
  int pendingBlocks = 0;
  int blocksRead = 0;
  int blocksWritten = 0;  // on disk
  int blocksToRead = 0;   // the area's, once its phase has begun
};

// Writes the pending text; false when it cannot be written.
bool WritePending(HistoryFile& file) {
  const bool written = file.pending.empty() || file.file.Append(file.pending.c_str());
  if (written) file.blocksWritten += file.pendingBlocks;
  file.pending.clear();
  file.pendingBlocks = 0;
  return written;
}

// Both files of one download, under the first stamp from the start time on at which both could
// be made new, so no two downloads ever write into one pair. A file that stays empty is removed.
class HistoryPair {
 public:
  HistoryPair() = default;
  HistoryPair(const HistoryPair&) = delete;
  HistoryPair& operator=(const HistoryPair&) = delete;
  ~HistoryPair() { Close(); }

  // False, with errno telling why, when the data folder takes no new file.
  bool Create(platform::LocalDateTime stamp) {
    for (int attempt = 0; attempt < kStampTries; ++attempt, stamp = NextSecond(stamp)) {
      baseName_ = HistoryBaseName(stamp);
      data_.path = baseName_ + kDataSamples.extension;
      energy_.path = baseName_ + kEnergyRecords.extension;
      if (data_.file.Create(data_.path)) {
        if (energy_.file.Create(energy_.path)) return true;
        const int reason = errno;
        data_.file.Remove();
        errno = reason;
      }
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  // Closes both files and removes those that stayed empty.
  void Close() {
    for (HistoryFile* file : {&data_, &energy_}) {
      if (file->file.Empty()) file->file.Remove();
      file->file.Close();
    }
  }

  const std::string& BaseName() const { return baseName_; }
  HistoryFile& FileOf(const HistoryArea& area) {
    return area.blockKind == kDataSamples.blockKind ? data_ : energy_;
  }

 private:
  std::string baseName_;
  HistoryFile data_;
  HistoryFile energy_;
};

// Appends the block of a reply frame (from byte 9: 16 bytes for kind 1, 8 for kind 2) as decimal
// text; a data-sample line ends after every even block number. A line goes to the file in one
// write with its line end, so an interrupted download leaves no half sample. 0 written (or held
// for the rest of its line), 2 the file cannot be written.
int AppendHistoryBlock(HistoryFile& file, const uint8_t* reply, int blockNumber, int blockKind) {
  const int blockSize =
      blockKind == kDataSamples.blockKind ? kDataSamples.blockSize : kEnergyRecords.blockSize;
  char number[8];
  for (int i = 0; i < blockSize; ++i) {
    std::snprintf(number, sizeof number, "%u ", static_cast<unsigned>(reply[kBlockAt + i]));
    file.pending += number;
  }
  ++file.pendingBlocks;
  if (blockKind == kDataSamples.blockKind && blockNumber % 2 != 0) return 0;
  file.pending += '\n';
  return WritePending(file) ? 0 : 2;
}

// The host of the download under way; the link's wait hook reaches it through here.
DownloadHost* runningHost = nullptr;

void HandleHostEvents() {
  if (runningHost != nullptr) runningHost->HandlePendingEvents();
}

// The attempts after a failed one in the download under way.
int retries = 0;

void ShowError(DownloadHost& host, const std::string& text, const char* caption) {
  host.ShowMessage(text, caption, platform::MessageIcon::Error);
}

void ShowCommunicationError(DownloadHost& host) {
  ShowError(host, "Communication error", "Kelsa Data View");
}

// What a download that ended early leaves: each file written, with how many of its records
// arrived ("Quarex_141218_09h05m03.phd: 143 of 1022 data samples"), one line each.
std::string EarlyEndAccount(HistoryPair& pair) {
  std::string account;
  for (const HistoryArea* area : {&kDataSamples, &kEnergyRecords}) {
    const HistoryFile& file = pair.FileOf(*area);
    if (file.blocksWritten == 0) continue;
    const std::string name = file.path.substr(file.path.rfind('/') + 1);
    account += "\n" + name + ": " + std::to_string(file.blocksWritten / area->blocksPerRecord) +
               " of " + std::to_string(file.blocksToRead / area->blocksPerRecord) + " " +
               area->records;
  }
  return account.empty() ? "\nNo history file was written." : account;
}

// Tells the user, and the debug log, why the download ended early and what it left. Closing the
// window shows nothing: the window is going.
void ReportEarlyEnd(DownloadHost& host, DownloadEnd end, HistoryPair& pair,
                    const std::string& failedFile) {
  std::string text;
  switch (end) {
    case DownloadEnd::kCommunicationError: text = "Communication error"; break;
    case DownloadEnd::kWriteFailure:
      // Going on would lose a block silently and later load the pair as if complete.
      text = "Cannot write the history file " + failedFile +
             ".\nThe download has stopped; the records received before are kept.";
      break;
    case DownloadEnd::kCancelled: text = "The download was cancelled."; break;
    case DownloadEnd::kWindowClosing: text = "The window was closed during the download."; break;
    case DownloadEnd::kComplete:
    case DownloadEnd::kAlreadyRunning:
    case DownloadEnd::kAdapterInUse:
    case DownloadEnd::kNoAdapterLock:
    case DownloadEnd::kNoFiles:
    case DownloadEnd::kLinkNotOpened:
    case DownloadEnd::kStartUpFailed: return;
  }
  text += EarlyEndAccount(pair);
  WriteDebugLog(("\n" + text + "\n").c_str());
  if (end == DownloadEnd::kWindowClosing) return;
  host.ShowMessage(text, "Kelsa Data View",
                   end == DownloadEnd::kCancelled ? platform::MessageIcon::Information
                                                  : platform::MessageIcon::Error);
}

SerialPortParameter& CurrentPort() {
  if (!CurrentPortParameter) CurrentPortParameter = std::make_unique<SerialPortParameter>();
  return *CurrentPortParameter;
}

// One request with up to three attempts; each attempt resends the same frame. A reply that ends
// before lastByteTaken, the last frame byte the caller reads, counts as a failed attempt. After
// an exchange that needed more than one attempt, replies to the failed attempts may still be on
// their way, so the line is let fall quiet before the next request.
bool Exchange(uint8_t command, const uint8_t* payload, int payloadLength, int lastByteTaken,
              uint8_t (&reply)[kReplyCapacity]) {
  uint8_t request[kMaxRequestLength];
  const int count = BuildRequest(command, payload, payloadLength, request);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    int replyCount = 0;
    if (!SendRequest(CurrentPort(), reply, request, count, &replyCount, true)) continue;
    if (!ReplyReaches(replyCount, lastByteTaken)) {
      WriteDebugLog("\nCommunication error: reply too short ");
      continue;
    }
    retries += attempt - 1;
    if (attempt > 1) AwaitQuietLine();
    return true;
  }
  retries += kAttempts - 1;
  return false;
}

bool ExchangeOrReport(DownloadHost& host, uint8_t command, const uint8_t* payload,
                      int payloadLength, int lastByteTaken, uint8_t (&reply)[kReplyCapacity]) {
  if (Exchange(command, payload, payloadLength, lastByteTaken, reply)) return true;
  ShowCommunicationError(host);
  return false;
}

int BlockCount(const HistoryArea& area, int start, int stop) {
  const int span = start > stop ? area.areaEnd - start + stop - area.areaStart : stop - start;
  return span / area.blockSize;
}

PhaseProgress ProgressOf(const HistoryArea& area, const HistoryFile& file) {
  return {area.title, area.waitText, area.records, file.blocksRead, file.blocksToRead};
}

// Reads one area into its file; the host's progress of the phase ends however the phase ends.
DownloadEnd RunPhase(DownloadHost& host, const HistoryArea& area, HistoryFile& file) {
  const int start = host.State().HistoryPointers[area.startEntry];
  const int stop = host.State().HistoryPointers[area.stopEntry];
  file.blocksToRead = BlockCount(area, start, stop);
  host.PhaseBegun(ProgressOf(area, file));
  struct ProgressEnd {
    DownloadHost& host;
    ~ProgressEnd() { host.PhaseEnded(); }
  } progressEnd{host};

  // A ring read past its end goes on at the area start, where the block number starts again.
  struct Run {
    int from;
    int to;
  };
  const Run runs[2] = {{start, start > stop ? area.areaEnd : stop}, {area.areaStart, stop}};
  const int runCount = start > stop ? 2 : 1;
  for (int run = 0; run < runCount; ++run) {
    int blockNumber = 1;
    for (int address = runs[run].from; address < runs[run].to;
         address += area.blockSize, ++blockNumber) {
      host.HandlePendingEvents();
      if (host.CloseRequested()) return DownloadEnd::kWindowClosing;
      if (host.CancelRequested()) return DownloadEnd::kCancelled;
      const uint8_t payload[4] = {area.areaByte, 0x00, static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address & 0xFF)};
      uint8_t reply[kReplyCapacity] = {};
      if (!Exchange(kCommandReadBlock, payload, sizeof payload, kBlockAt + area.blockSize - 1,
                    reply)) {
        return DownloadEnd::kCommunicationError;
      }
      if (AppendHistoryBlock(file, reply, blockNumber, area.blockKind) != 0) {
        return DownloadEnd::kWriteFailure;
      }
      ++file.blocksRead;
      host.BlockRead(ProgressOf(area, file));
    }
  }
  // An area read in full: a last block without its partner is written as it is.
  return WritePending(file) ? DownloadEnd::kComplete : DownloadEnd::kWriteFailure;
}

// An empty energy area leaves no energy file; the pair is then loaded through its data file, so
// the window does not report the missing file as unreadable.
void Finish(DownloadHost& host, const std::string& baseName, bool energyWritten, bool dataWritten) {
  MainWindowState& state = host.State();
  state.samplesRead = 0;
  state.energyRecordsRead = 0;
  const HistoryArea& loaded = !energyWritten && dataWritten ? kDataSamples : kEnergyRecords;
  LoadHistoryFile(state, host.Tables(), (baseName + loaded.extension).c_str(), Settings().NoSample);
  host.UpdateDisplayAfterLoad();
  host.EnableExport();
  host.ComboBoxFileChange();
  host.FocusChart();
}

bool downloadRunning = false;

}  // namespace

bool DownloadInProgress() { return downloadRunning; }

void SetDownloadClock(DownloadClock clock) {
  downloadClock = clock != nullptr ? clock : platform::CurrentLocalTime;
}

platform::LocalDateTime NextSecond(const platform::LocalDateTime& time) {
  std::tm parts{};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second + 1;
  // Plain calendar arithmetic: no time zone may move the hour.
  timegm(&parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string HistoryBaseName(const platform::LocalDateTime& time) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%02u%02u%02u_%02uh%02um%02u",
                static_cast<unsigned>(time.year - 2000), static_cast<unsigned>(time.month),
                static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
  return DataFolder() + "Quarex_" + stamp;
}

bool ReadHistoryPointer(DownloadHost& host, uint8_t tableByte, uint8_t entryByte, int entryIndex) {
  const uint8_t payload[2] = {tableByte, entryByte};
  uint8_t reply[kReplyCapacity] = {};
  if (!ExchangeOrReport(host, kCommandReadPointer, payload, sizeof payload, kPointerEnd, reply)) {
    return false;
  }
  uint16_t value = kPointerDefaults[entryIndex];
  if (reply[9] == tableByte && reply[10] == entryByte) {
    value = static_cast<uint16_t>(reply[11] * 256 + reply[12]);
    const bool energyEntry =
        entryIndex == kEnergyRecords.startEntry || entryIndex == kEnergyRecords.stopEntry;
    if (energyEntry && value < kEnergyPointerMinimum) value = kEnergyPointerMinimum;
  }
  host.State().HistoryPointers[entryIndex] = value;
  return true;
}

bool ReadHistoryPointers(DownloadHost& host) {
  uint8_t reply[kReplyCapacity] = {};
  uint8_t opening[kMaxRequestLength];
  const int openingLength = BuildRequest(kCommandOpening, nullptr, 0, opening);
  int replyCount = 0;
  SendRequest(CurrentPort(), reply, opening, openingLength, &replyCount, false);

  static constexpr uint8_t kSetupPayload[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01};
  if (!ExchangeOrReport(host, kCommandHello, nullptr, 0, kHeaderEnd, reply)) return false;
  if (!ExchangeOrReport(host, kCommandSetup, kSetupPayload, sizeof kSetupPayload, kHeaderEnd,
                        reply)) {
    return false;
  }
  if (!ExchangeOrReport(host, kCommandPointerTable, nullptr, 0, kPointerTableEnd, reply)) {
    return false;
  }
  const uint8_t tableByte = reply[kTableByteAt];
  const uint8_t baseEntryByte = reply[kTableByteAt + 1];
  for (int entry = 0; entry < 8; ++entry) {
    const auto entryByte = static_cast<uint8_t>(baseEntryByte + kEntryOffsets[entry]);
    if (!ReadHistoryPointer(host, tableByte, entryByte, entry)) return false;
  }
  return true;
}

DownloadResult ActionDownloadExecute(DownloadHost& host) {
  DownloadResult result;
  if (downloadRunning) return result;
  downloadRunning = true;
  // While an exchange waits, the host's events are handled too.
  runningHost = &host;
  SetLinkWaitHook(HandleHostEvents);
  struct RunningMark {
    ~RunningMark() {
      SetLinkWaitHook(nullptr);
      runningHost = nullptr;
      downloadRunning = false;
    }
  } runningMark;
  const auto startedAt = std::chrono::steady_clock::now();
  retries = 0;
  ResetLinkCounts();
  HistoryPair pair;
  // What the download wrote and went through, however it ends.
  auto ended = [&](DownloadEnd end) {
    pair.Close();
    result.end = end;
    for (const HistoryArea* area : {&kDataSamples, &kEnergyRecords}) {
      const HistoryFile& file = pair.FileOf(*area);
      if (file.blocksWritten == 0) continue;
      result.files.push_back(file.path);
      (area == &kDataSamples ? result.samples : result.energyRecords) =
          file.blocksWritten / area->blocksPerRecord;
    }
    result.retries = retries;
    result.timeouts = CurrentLinkCounts().timeouts;
    result.bytesReceived = CurrentLinkCounts().bytesReceived;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return result;
  };

  // Held until the download returns; nothing is made or sent before it.
  const AdapterLock adapterLock;
  if (adapterLock.Result() == AdapterLock::Outcome::kInUse) {
    ShowError(host, "The inverter's adapter is in use by another download.", "Kelsa Data View");
    return ended(DownloadEnd::kAdapterInUse);
  }
  if (!adapterLock.Held()) {
    ShowError(host,
              "Cannot make the adapter lock " + adapterLock.Path() + ": " +
                  std::strerror(adapterLock.Error()) + ".",
              "Kelsa Data View");
    return ended(DownloadEnd::kNoAdapterLock);
  }

  // On a fresh machine nothing else may have made the folder yet.
  platform::MakeDirectories(DataFolder());
  if (!pair.Create(downloadClock())) {
    ShowError(
        host,
        "Cannot create the history files in " + DataFolder() + ": " + std::strerror(errno) + ".",
        "Kelsa Data View");
    return ended(DownloadEnd::kNoFiles);
  }

  CurrentPortParameter = std::make_unique<SerialPortParameter>();
  std::snprintf(CurrentPortParameter->portName, sizeof CurrentPortParameter->portName, "USB");
  if (OpenUsbLink(*CurrentPortParameter)) {
    ShowError(host, "Cannot open USB port", "Veskar");
    CurrentPortParameter.reset();
    return ended(DownloadEnd::kLinkNotOpened);
  }
  if (!ReadHistoryPointers(host)) {
    CloseUsbLink(*CurrentPortParameter);
    CurrentPortParameter.reset();
    return ended(DownloadEnd::kStartUpFailed);
  }
  for (const HistoryArea* area : {&kDataSamples, &kEnergyRecords}) {
    const DownloadEnd end = RunPhase(host, *area, pair.FileOf(*area));
    if (end != DownloadEnd::kComplete) {
      ended(end);
      ReportEarlyEnd(host, end, pair, pair.FileOf(*area).path);
      return result;
    }
  }
  ended(DownloadEnd::kComplete);
  Finish(host, pair.BaseName(), pair.FileOf(kEnergyRecords).blocksWritten > 0,
         pair.FileOf(kDataSamples).blocksWritten > 0);
  return result;
}
