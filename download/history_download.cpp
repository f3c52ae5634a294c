// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/history_download.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "download/adapter_lock.h"
#include "download/record_order.h"
#include "history/history_loader.h"
#include "link/device_link.h"
#include "platform/program_paths.h"
#include "platform/text_file.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

namespace {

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
  const HistoryRing* ring;
  const char* extension;
  int blockKind;
  const char* records;  // what the user is told its records are
};

constexpr HistoryArea kDataSamples = {"Data records downloading",
                                      "Please wait ...  data records downloading",
                                      kDataSampleAreaByte,
                                      &kDataSampleRing,
                                      ".phd",
                                      1,
                                      "data samples"};
constexpr HistoryArea kEnergyRecords = {"Energy data records downloading",
                                        "Please wait ...  energy data records downloading",
                                        kEnergyAreaByte,
                                        &kEnergyRing,
                                        ".ped",
                                        2,
                                        "energy records"};

int BlocksPerRecord(const HistoryArea& area) {
  return area.ring->recordSize / area.ring->blockSize;
}

// How often a record out of order is read again, at most, for two reads that agree.
constexpr int kRecordRereads = 4;

// How many stamps, from the start time's on, a download tries before giving up on its pair.
constexpr int kStampTries = 1000;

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

// Whether the block of that number ends a line of the area's file: every energy block, and a
// data-sample block of even number, so that two of them make one line.
bool LineEnds(int blockKind, int blockNumber) {
  return blockKind != kDataSamples.blockKind || blockNumber % 2 == 0;
}

// Appends a block's data bytes (16 for kind 1, 8 for kind 2) as decimal text. A line goes to the
// file in one write with its line end, so an interrupted download leaves no half sample. 0
// written (or held for the rest of its line), 2 the file cannot be written.
int AppendHistoryBlock(HistoryFile& file, const uint8_t* block, int blockNumber, int blockKind) {
  const int blockSize = blockKind == kDataSamples.blockKind ? kDataSamples.ring->blockSize
                                                            : kEnergyRecords.ring->blockSize;
  char number[8];
  for (int i = 0; i < blockSize; ++i) {
    std::snprintf(number, sizeof number, "%u ", static_cast<unsigned>(block[i]));
    file.pending += number;
  }
  ++file.pendingBlocks;
  if (!LineEnds(blockKind, blockNumber)) return 0;
  file.pending += '\n';
  return WritePending(file) ? 0 : 2;
}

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
    account += "\n" + name + ": " + std::to_string(file.blocksWritten / BlocksPerRecord(*area)) +
               " of " + std::to_string(file.blocksToRead / BlocksPerRecord(*area)) + " " +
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
    case DownloadEnd::kNoRecords:
    case DownloadEnd::kComplete:
    case DownloadEnd::kAlreadyRunning:
    case DownloadEnd::kAdapterInUse:
    case DownloadEnd::kNoAdapterLock:
    case DownloadEnd::kNoFiles:
    case DownloadEnd::kNoTransportLibrary:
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

// How a download the host asked to stop ends.
DownloadEnd StoppedEnd(const DownloadHost& host) {
  return host.CloseRequested() ? DownloadEnd::kWindowClosing : DownloadEnd::kCancelled;
}

// The blocks a full download reads of an area, from its start entry to its stop entry. A pointer
// outside its area counts as not given: the area is read in full.
std::vector<uint16_t> FullAreaBlocks(const HistoryArea& area, const uint16_t (&pointers)[8]) {
  const HistoryRing& ring = *area.ring;
  const uint16_t start = pointers[ring.startEntry];
  const uint16_t stop = pointers[ring.stopEntry];
  const bool startInside = start >= ring.areaStart && start < ring.areaEnd;
  const bool stopInside = stop >= ring.areaStart && stop <= ring.areaEnd;
  if (!startInside || !stopInside) return RingBlocks(ring, ring.areaStart, ring.areaEnd);
  return RingBlocks(ring, start, stop);
}

// The blocks a download read of one area, in order, with their data bytes one after the other.
struct BlocksRead {
  std::vector<uint16_t> addresses;
  std::vector<uint8_t> bytes;
};

// What the archive is to remember of an area read up to its stop entry: its pointers and the
// bytes of its check record, which the download has read.
RememberedArea RememberedOf(const HistoryArea& area, const uint16_t (&pointers)[8],
                            const BlocksRead& read) {
  const HistoryRing& ring = *area.ring;
  RememberedArea remembered;
  remembered.start = pointers[ring.startEntry];
  remembered.stop = pointers[ring.stopEntry];
  const std::optional<uint16_t> check = CheckRecordAddress(ring, remembered.start, remembered.stop);
  if (!check) return remembered;
  const auto found = std::find(read.addresses.begin(), read.addresses.end(), *check);
  const auto offset =
      static_cast<size_t>(found - read.addresses.begin()) * static_cast<size_t>(ring.blockSize);
  const auto recordSize = static_cast<size_t>(ring.recordSize);
  if (found == read.addresses.end() || offset + recordSize > read.bytes.size()) {
    return remembered;
  }
  remembered.checkAddress = *check;
  const auto first = read.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  remembered.checkRecord.assign(first, first + ring.recordSize);
  return remembered;
}

// Reads the block at address into reply, after the host's events have been handled and a close
// or Cancel asked for meanwhile has ended the download. kComplete when it was read.
DownloadEnd ReadBlock(DownloadSession& session, DownloadHost& host, const HistoryArea& area,
                      uint16_t address, uint8_t (&reply)[kReplyCapacity]) {
  host.HandlePendingEvents();
  if (host.CloseRequested()) return DownloadEnd::kWindowClosing;
  if (host.CancelRequested()) return DownloadEnd::kCancelled;
  const uint8_t payload[4] = {area.areaByte, 0x00, static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address & 0xFF)};
  switch (session.Exchange(kCommandReadBlock, payload, sizeof payload,
                           kBlockAt + area.ring->blockSize - 1, reply)) {
    case ExchangeOutcome::kReply: return DownloadEnd::kComplete;
    case ExchangeOutcome::kStopped: return StoppedEnd(host);
    case ExchangeOutcome::kFailed:
    case ExchangeOutcome::kTimedOut: return DownloadEnd::kCommunicationError;
  }
  return DownloadEnd::kCommunicationError;
}

// Reads the blocks at addresses, their data bytes one after the other into bytes (replaced).
DownloadEnd ReadBlocks(DownloadSession& session, DownloadHost& host, const HistoryArea& area,
                       const std::vector<uint16_t>& addresses, std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (const uint16_t address : addresses) {
    uint8_t reply[kReplyCapacity] = {};
    const DownloadEnd end = ReadBlock(session, host, area, address, reply);
    if (end != DownloadEnd::kComplete) return end;
    bytes.insert(bytes.end(), reply + kBlockAt, reply + kBlockAt + area.ring->blockSize);
  }
  return DownloadEnd::kComplete;
}

// Reads the blocks at addresses again, each time after a quiet line, until two reads agree, and
// takes those into bytes: a reply that came for another request cannot then be in them. Every
// read counts in *rereads; reads that never agree end the download as a communication error.
DownloadEnd ReadAgainUntilTwoAgree(DownloadSession& session, DownloadHost& host,
                                   const HistoryArea& area, const std::vector<uint16_t>& addresses,
                                   std::vector<uint8_t>& bytes, int* rereads) {
  std::vector<uint8_t> readBefore;
  for (int reread = 0; reread < kRecordRereads; ++reread) {
    session.Link().RequireQuietLine();
    std::vector<uint8_t> again;
    const DownloadEnd end = ReadBlocks(session, host, area, addresses, again);
    if (end != DownloadEnd::kComplete) return end;
    ++*rereads;
    if (again == readBefore) {
      bytes = std::move(again);
      return DownloadEnd::kComplete;
    }
    readBefore = std::move(again);
  }
  WriteDebugLog("\nCommunication error: a record read again never reads alike ");
  return DownloadEnd::kCommunicationError;
}

// The blocks of one line of an area's file as read: a data sample's two, an energy record.
struct LineRead {
  std::vector<uint16_t> addresses;
  std::vector<int> numbers;
  std::vector<uint8_t> bytes;
};

// Appends the line's blocks to the file and to what was read of the area.
bool WriteLine(HistoryFile& file, const HistoryArea& area, const LineRead& line, BlocksRead& read) {
  const auto blockSize = static_cast<size_t>(area.ring->blockSize);
  for (size_t i = 0; i < line.addresses.size(); ++i) {
    if (AppendHistoryBlock(file, line.bytes.data() + i * blockSize, line.numbers[i],
                           area.blockKind) != 0) {
      return false;
    }
  }
  read.addresses.insert(read.addresses.end(), line.addresses.begin(), line.addresses.end());
  read.bytes.insert(read.bytes.end(), line.bytes.begin(), line.bytes.end());
  return true;
}

PhaseProgress ProgressOf(const HistoryArea& area, const HistoryFile& file) {
  return {area.title, area.waitText, area.records, file.blocksRead, file.blocksToRead};
}

// The first record of a stretch read in full has none before it to follow. The block before a
// first data sample holds values, which name no time, but the slot before the first energy
// record holds a real day, the one the ring dropped last: the first energy record is read once
// more at once, and when the two reads differ, again until two reads agree.
DownloadEnd ReadFirstEnergyRecordAgain(DownloadSession& session, DownloadHost& host,
                                       const HistoryArea& area, LineRead& line, int* rereads) {
  std::vector<uint8_t> again;
  const DownloadEnd end = ReadBlocks(session, host, area, line.addresses, again);
  if (end != DownloadEnd::kComplete || again == line.bytes) return end;
  WriteDebugLog("\nfirst record read unlike: read again ");
  return ReadAgainUntilTwoAgree(session, host, area, line.addresses, line.bytes, rereads);
}

// Reads the blocks of one area into its file; the host's progress of the phase ends however the
// phase ends. A record out of order is read again (counted in *rereads) and written as two reads
// agree.
DownloadEnd RunPhase(DownloadSession& session, DownloadHost& host, const HistoryArea& area,
                     const std::vector<uint16_t>& blocks, HistoryFile& file, BlocksRead& read,
                     int* rereads) {
  file.blocksToRead = static_cast<int>(blocks.size());
  host.PhaseBegun(ProgressOf(area, file));
  struct ProgressEnd {
    DownloadHost& host;
    ~ProgressEnd() { host.PhaseEnded(); }
  } progressEnd{host};

  const auto recordSize = static_cast<size_t>(area.ring->recordSize);
  // The record before the next one in the ring's order: for new records, the check record.
  std::vector<uint8_t> before;
  if (read.bytes.size() >= recordSize)
    before.assign(read.bytes.end() - static_cast<std::ptrdiff_t>(recordSize), read.bytes.end());
  LineRead line;
  // A ring read past its end goes on at the area start, where the block number starts again.
  int blockNumber = 0;
  for (const uint16_t address : blocks) {
    blockNumber = address == area.ring->areaStart ? 1 : blockNumber + 1;
    uint8_t reply[kReplyCapacity] = {};
    DownloadEnd end = ReadBlock(session, host, area, address, reply);
    if (end != DownloadEnd::kComplete) return end;
    line.addresses.push_back(address);
    line.numbers.push_back(blockNumber);
    line.bytes.insert(line.bytes.end(), reply + kBlockAt, reply + kBlockAt + area.ring->blockSize);
    ++file.blocksRead;
    host.BlockRead(ProgressOf(area, file));
    if (!LineEnds(area.blockKind, blockNumber)) continue;
    // Only a line that is one whole record names a time to check; one read from a start entry
    // between two records is written as it is read.
    const bool wholeRecord =
        line.bytes.size() == recordSize &&
        (line.addresses.front() - area.ring->areaStart) % area.ring->recordSize == 0;
    if (wholeRecord) {
      if (before.empty() && area.blockKind == kEnergyRecords.blockKind) {
        end = ReadFirstEnergyRecordAgain(session, host, area, line, rereads);
        if (end != DownloadEnd::kComplete) return end;
      }
      if (!FollowsInOrder(*area.ring, line.bytes.data(),
                          before.empty() ? nullptr : before.data())) {
        WriteDebugLog("\nrecord out of order: read again ");
        end = ReadAgainUntilTwoAgree(session, host, area, line.addresses, line.bytes, rereads);
        if (end != DownloadEnd::kComplete) return end;
      }
      before = line.bytes;
    }
    if (!WriteLine(file, area, line, read)) return DownloadEnd::kWriteFailure;
    line = {};
  }
  // An area read in full: a last block without its partner is written as it is.
  if (!line.addresses.empty() && !WriteLine(file, area, line, read)) {
    return DownloadEnd::kWriteFailure;
  }
  return WritePending(file) ? DownloadEnd::kComplete : DownloadEnd::kWriteFailure;
}

constexpr std::array<const HistoryArea*, 2> kAreas = {&kDataSamples, &kEnergyRecords};

// What a download keeps per area, in the order of kAreas.
template <typename Kept>
using PerArea = std::array<Kept, 2>;

// The blocks of each area that a download of the records the archive lacks reads, once the
// remembered check records have been read again (into read): nothing when the memory does not
// continue the archive in one of the areas, as the download then reads all of both.
struct NewRecordsPlan {
  DownloadEnd end = DownloadEnd::kComplete;  // another when reading a check record ended early
  std::optional<PerArea<std::vector<uint16_t>>> blocks;
};

NewRecordsPlan PlanNewRecords(DownloadSession& session, DownloadHost& host,
                              const RememberedMemory& remembered, PerArea<BlocksRead>& read,
                              int* rereads) {
  NewRecordsPlan plan;
  const uint16_t(&pointers)[8] = session.HistoryPointers();
  PerArea<std::vector<uint16_t>> blocks;
  for (size_t at = 0; at < kAreas.size(); ++at) {
    const HistoryArea& area = *kAreas[at];
    const RememberedArea& kept = at == 0 ? remembered.dataSamples : remembered.energy;
    const std::vector<uint16_t> check = CheckBlocks(*area.ring, pointers, kept);
    if (check.empty()) return plan;
    std::vector<uint8_t> checkBytes;
    plan.end = ReadBlocks(session, host, area, check, checkBytes);
    if (plan.end != DownloadEnd::kComplete) return plan;
    std::optional<std::vector<uint16_t>> fresh =
        NewRecordBlocks(*area.ring, pointers, kept, checkBytes);
    if (!fresh) {
      // Unlike the remembered one, maybe only as read: the memory counts as not continuing the
      // archive once two reads after quiet waits agree.
      WriteDebugLog("\ncheck record unlike the archive's: read again ");
      plan.end = ReadAgainUntilTwoAgree(session, host, area, check, checkBytes, rereads);
      if (plan.end != DownloadEnd::kComplete) return plan;
      fresh = NewRecordBlocks(*area.ring, pointers, kept, checkBytes);
    }
    read[at].addresses = check;
    read[at].bytes = checkBytes;
    if (!fresh) return plan;
    blocks[at] = std::move(*fresh);
  }
  plan.blocks = std::move(blocks);
  return plan;
}

// An empty energy area leaves no energy file; the pair is then loaded through its data file, so
// the window does not report the missing file as unreadable.
void Finish(DownloadHost& host, const std::string& baseName, bool energyWritten, bool dataWritten) {
  const HistoryArea& loaded = !energyWritten && dataWritten ? kDataSamples : kEnergyRecords;
  host.LoadPair(baseName + loaded.extension);
}

}  // namespace

void DownloadHost::LoadPair(const std::string& path) {
  LoadHistoryFile(History(), Tables(), path.c_str(), Settings().NoSample);
  UpdateDisplayAfterLoad();
  EnableExport();
  ComboBoxFileChange();
  FocusChart();
}

DownloadSession::DownloadSession() : clock_(platform::CurrentLocalTime) {}

void DownloadSession::SetClock(DownloadClock clock) {
  clock_ = clock != nullptr ? clock : platform::CurrentLocalTime;
}

ExchangeOutcome DownloadSession::Exchange(uint8_t command, const uint8_t* payload,
                                          int payloadLength, int lastByteTaken,
                                          uint8_t (&reply)[kReplyCapacity],
                                          const ReplyCheck& check) {
  uint8_t request[kMaxRequestLength];
  const int count = BuildRequest(command, payload, payloadLength, request);
  const ExchangeOutcome outcome =
      link_.Exchange(request, count, lastByteTaken, reply, check, &retries_);
  if (outcome == ExchangeOutcome::kStopped) stopped_ = true;
  return outcome;
}

bool DownloadSession::ExchangeOrReport(DownloadHost& host, uint8_t command, const uint8_t* payload,
                                       int payloadLength, int lastByteTaken,
                                       uint8_t (&reply)[kReplyCapacity], const ReplyCheck& check) {
  const ExchangeOutcome outcome =
      Exchange(command, payload, payloadLength, lastByteTaken, reply, check);
  if (outcome == ExchangeOutcome::kReply) return true;
  if (outcome != ExchangeOutcome::kStopped) ShowCommunicationError(host);
  return false;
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

bool DownloadSession::ReadHistoryPointer(DownloadHost& host, uint8_t tableByte, uint8_t entryByte,
                                         int entryIndex) {
  const uint8_t payload[2] = {tableByte, entryByte};
  uint8_t reply[kReplyCapacity] = {};
  // The entries are read in order, so a reply that names another of them is late from an earlier
  // read (or early from a retry's); only a controller that never echoes leaves the default.
  const uint8_t baseEntryByte = static_cast<uint8_t>(entryByte - kEntryOffsets[entryIndex]);
  const ReplyCheck stale = [&](const uint8_t* answer) {
    if (answer[9] != tableByte || answer[10] == entryByte) return ReplyVerdict::kTaken;
    for (const uint8_t offset : kEntryOffsets) {
      if (answer[10] == static_cast<uint8_t>(baseEntryByte + offset)) return ReplyVerdict::kStale;
    }
    return ReplyVerdict::kTaken;
  };
  if (!ExchangeOrReport(host, kCommandReadPointer, payload, sizeof payload, kPointerEnd, reply,
                        stale)) {
    return false;
  }
  uint16_t value = kPointerDefaults[entryIndex];
  if (reply[9] == tableByte && reply[10] == entryByte) {
    value = static_cast<uint16_t>(reply[11] * 256 + reply[12]);
    const bool energyEntry =
        entryIndex == kEnergyRing.startEntry || entryIndex == kEnergyRing.stopEntry;
    if (energyEntry && value < kEnergyPointerMinimum) value = kEnergyPointerMinimum;
  }
  historyPointers_[entryIndex] = value;
  return true;
}

bool DownloadSession::ReadHistoryPointers(DownloadHost& host) {
  uint8_t reply[kReplyCapacity] = {};
  uint8_t opening[kMaxRequestLength];
  const int openingLength = BuildRequest(kCommandOpening, nullptr, 0, opening);
  int replyCount = 0;
  link_.SendRequest(reply, opening, openingLength, &replyCount, false);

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

DownloadResult DownloadSession::Run(DownloadHost& host) { return Download(host, nullptr); }

DownloadResult DownloadSession::RunNewRecords(DownloadHost& host,
                                              const RememberedMemory& remembered) {
  return Download(host, &remembered);
}

DownloadResult DownloadSession::Download(DownloadHost& host, const RememberedMemory* remembered) {
  DownloadResult result;
  if (host_ != nullptr) return result;
  // While an exchange waits, the host's events are handled too, and it may ask to stop.
  host_ = &host;
  link_.SetWaitHook([&host] {
    host.HandlePendingEvents();
    return host.StopRequested();
  });
  struct RunningMark {
    DownloadSession& session;
    ~RunningMark() {
      session.link_.SetWaitHook(nullptr);
      session.host_ = nullptr;
    }
  } runningMark{*this};
  const auto startedAt = std::chrono::steady_clock::now();
  retries_ = 0;
  rereads_ = 0;
  stopped_ = false;
  link_.ResetCounts();
  HistoryPair pair;
  PerArea<BlocksRead> read;
  // What the download wrote and went through, however it ends.
  auto ended = [&](DownloadEnd end) {
    pair.Close();
    result.end = end;
    for (const HistoryArea* area : kAreas) {
      const HistoryFile& file = pair.FileOf(*area);
      if (file.blocksWritten == 0) continue;
      result.files.push_back(file.path);
      (area == &kDataSamples ? result.samples : result.energyRecords) =
          file.blocksWritten / BlocksPerRecord(*area);
    }
    result.retries = retries_;
    result.rereads = rereads_;
    result.timeouts = link_.Counts().timeouts;
    result.bytesReceived = link_.Counts().bytesReceived;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return result;
  };

  // Held until the download returns; nothing is made or sent before it.
  const AdapterLockPlace lockPlace = AdapterLockPlaceOfThisMachine();
  const AdapterLock adapterLock(lockPlace.path);
  if (adapterLock.Result() == AdapterLock::Outcome::kInUse) {
    ShowError(host, "The inverter's adapter is in use by another download.", "Kelsa Data View");
    return ended(DownloadEnd::kAdapterInUse);
  }
  if (!adapterLock.Held()) {
    ShowError(host,
              "The adapter lock " + adapterLock.Path() +
                  " cannot be used: " + adapterLock.Reason() + "; see README › Adapter access.",
              "Kelsa Data View");
    return ended(DownloadEnd::kNoAdapterLock);
  }
  if (lockPlace.perUser) {
    host.ShowNotice("This machine has no /run/lock: the adapter lock " + lockPlace.path +
                    " keeps out no other user's download.");
  }

  // On a fresh machine nothing else may have made the folder yet.
  platform::MakeDirectories(DataFolder());
  if (!pair.Create(clock_())) {
    ShowError(
        host,
        "Cannot create the history files in " + DataFolder() + ": " + std::strerror(errno) + ".",
        "Kelsa Data View");
    return ended(DownloadEnd::kNoFiles);
  }

  port_ = std::make_unique<SerialPortParameter>();
  std::snprintf(port_->portName, sizeof port_->portName, "USB");
  if (!link_.Binding().OpenUsbLink()) {
    port_.reset();
    const LinkOpening opening = link_.Binding().LastOpening();
    // The empty pair goes before the box shows, so a program killed meanwhile leaves none.
    ended(opening == kLinkLibraryMissing || opening == kLinkLibraryBad
              ? DownloadEnd::kNoTransportLibrary
              : DownloadEnd::kLinkNotOpened);
    ShowError(host, "Cannot open USB port\n" + link_.Binding().OpeningFailureAdvice(), "Veskar");
    return result;
  }
  if (!ReadHistoryPointers(host)) {
    if (stopped_) {
      const DownloadEnd end = StoppedEnd(host);
      ended(end);
      ReportEarlyEnd(host, end, pair, "");
      return result;
    }
    link_.Binding().CloseUsbLink(*port_);
    port_.reset();
    return ended(DownloadEnd::kStartUpFailed);
  }
  const uint16_t(&pointers)[8] = HistoryPointers();
  std::optional<PerArea<std::vector<uint16_t>>> newBlocks;
  if (remembered != nullptr) {
    NewRecordsPlan plan = PlanNewRecords(*this, host, *remembered, read, &rereads_);
    if (plan.end != DownloadEnd::kComplete) {
      ended(plan.end);
      ReportEarlyEnd(host, plan.end, pair, "");
      return result;
    }
    newBlocks = std::move(plan.blocks);
    if (newBlocks) {
      result.read = DownloadRead::kNewRecords;
    } else {
      host.ShowNotice(
          "The inverter's memory does not continue the archive: downloading all of it.");
      // The check blocks read count for nothing: the full download reads them again.
      read = {};
    }
  }
  for (size_t at = 0; at < kAreas.size(); ++at) {
    const HistoryArea& area = *kAreas[at];
    const DownloadEnd end =
        RunPhase(*this, host, area, newBlocks ? (*newBlocks)[at] : FullAreaBlocks(area, pointers),
                 pair.FileOf(area), read[at], &rereads_);
    if (end != DownloadEnd::kComplete) {
      ended(end);
      ReportEarlyEnd(host, end, pair, pair.FileOf(area).path);
      return result;
    }
    (at == 0 ? result.dataSamplesRead : result.energyRead) = RememberedOf(area, pointers, read[at]);
  }
  const bool dataWritten = pair.FileOf(kDataSamples).blocksWritten > 0;
  const bool energyWritten = pair.FileOf(kEnergyRecords).blocksWritten > 0;
  if (!dataWritten && !energyWritten) {
    // Not a failure: a timer that starts downloads must not try again and again.
    ended(DownloadEnd::kNoRecords);
    host.ShowMessage("The inverter's memory holds no records.", "Kelsa Data View",
                     platform::MessageIcon::Information);
    return result;
  }
  ended(DownloadEnd::kComplete);
  Finish(host, pair.BaseName(), energyWritten, dataWritten);
  return result;
}
