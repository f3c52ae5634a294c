// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "download/new_records_plan.h"
#include "link/device_link.h"
#include "link/transport_binding.h"
#include "platform/local_time.h"

// How a download ended.
enum class DownloadEnd {
  kComplete,
  kAlreadyRunning,      // another download runs: this one did nothing
  kAdapterInUse,        // another process downloads: this one sent nothing and wrote nothing
  kNoAdapterLock,       // the adapter lock cannot be used: nothing sent, nothing written
  kNoFiles,             // the data folder takes no new file
  kNoTransportLibrary,  // libtolvex.so is missing or cannot be loaded: a broken installation
  kLinkNotOpened,       // no adapter, or one that cannot be opened
  kStartUpFailed,       // a request of the start-up exchange failed three times
  kCommunicationError,  // a block failed three times
  kWriteFailure,        // a block could not be written
  kCancelled,           // the user asked to cancel
  kWindowClosing,       // the user closed the main window
  kNoRecords,           // both areas of the controller's memory are empty: nothing to write
};

// What a download read: every block from the start entries to the stop entries, or only the
// records after those the archive holds.
enum class DownloadRead { kFull, kNewRecords };

// What a download did and went through.
struct DownloadResult {
  DownloadEnd end = DownloadEnd::kAlreadyRunning;
  DownloadRead read = DownloadRead::kFull;
  std::vector<std::string> files;  // the files it wrote, the data-sample file first
  int samples = 0;                 // the records in them
  int energyRecords = 0;
  int retries = 0;  // attempts after a failed one
  // Reads of records again, after a quiet line, because a read was not to be trusted: a record
  // that did not follow the one before, a first energy record read unlike, a check record unlike
  // the archive's.
  int rereads = 0;
  int timeouts = 0;           // attempts whose reply did not come in time
  int64_t bytesReceived = 0;  // from the adapter, replies and stray bytes alike
  double seconds = 0;
  // Of each area read up to its stop entry: the pointers and the check record the archive is to
  // remember (no check record where the stretch holds too few records or a pointer lies outside
  // it). Nothing for an area not read to its end: what the archive remembers of it stays.
  std::optional<RememberedArea> dataSamplesRead;
  std::optional<RememberedArea> energyRead;
};

// The local time a download names its pair after.
using DownloadClock = platform::LocalDateTime (*)();

// Where downloads run: the link to the inverter, which stays open from one download to the next,
// the port-parameter record of the latest download, and the download under way.
class DownloadSession {
 public:
  DownloadSession();
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  // The Download action: makes a new pair in DataFolder() under the first free stamp from the
  // start time on, opens the link, reads the history pointers, reads the data-sample area and
  // then the energy area block by block into the pair, and loads the pair into the window. A
  // file that stays empty is removed. Does nothing while another download runs; holds the
  // adapter lock from before the pair is made until it returns, and ends at once, with a
  // message, when another process holds it. Progress, events and messages go through the host;
  // a close or Cancel ends the exchange under way.
  DownloadResult Run(DownloadHost& host);
  // A download of the records the archive lacks, by every rule of Run: after the pointers, the
  // remembered check record of each area is read again; when both are as remembered, only the
  // records after them are read and written (the check records are not). Otherwise the host is
  // told "The inverter's memory does not continue the archive: downloading all of it." and both
  // areas are read in full, as Run reads them.
  DownloadResult RunNewRecords(DownloadHost& host, const RememberedMemory& remembered);
  // True while Run runs (window events are handled between blocks and while replies are awaited).
  bool InProgress() const { return host_ != nullptr; }

  // The opening frame, the three handshake requests and the eight pointer reads into
  // HistoryPointers(). False when one request failed three times (after a message to the user) or the host
  // asked to stop.
  bool ReadHistoryPointers(DownloadHost& host);
  // Reads pointer entryIndex from the table at tableByte, entry entryByte; an entry the
  // controller does not echo takes its default, and a reply naming another entry of the table
  // is a stale one, read again. False only when the read failed three times or was stopped.
  bool ReadHistoryPointer(DownloadHost& host, uint8_t tableByte, uint8_t entryByte, int entryIndex);

  // The controller's history-pointer entries as the latest download's start-up exchange read them.
  const uint16_t (&HistoryPointers() const)[8] { return historyPointers_; }

  DeviceLink& Link() { return link_; }
  // The record of the latest download ("USB"); null after a download that could not open the
  // link or whose start-up exchange failed.
  const SerialPortParameter* Port() const { return port_.get(); }
  // Tests may fix the time (null restores the clock).
  void SetClock(DownloadClock clock);

  // One request of the download under way with up to three attempts behind the link's guards:
  // lastByteTaken is the last reply byte the caller reads.
  ExchangeOutcome Exchange(uint8_t command, const uint8_t* payload, int payloadLength,
                           int lastByteTaken, uint8_t (&reply)[kReplyCapacity],
                           const ReplyCheck& check = {});

 private:
  // Run, or RunNewRecords when remembered is given.
  DownloadResult Download(DownloadHost& host, const RememberedMemory* remembered);
  // True when the exchange succeeded; after one that failed, tells the user.
  bool ExchangeOrReport(DownloadHost& host, uint8_t command, const uint8_t* payload,
                        int payloadLength, int lastByteTaken, uint8_t (&reply)[kReplyCapacity],
                        const ReplyCheck& check = {});

  DeviceLink link_;
  uint16_t historyPointers_[8] = {};
  std::unique_ptr<SerialPortParameter> port_;
  DownloadClock clock_;
  DownloadHost* host_ = nullptr;  // of the download under way
  int retries_ = 0;               // attempts after a failed one, in the download under way
  int rereads_ = 0;               // records read again, in the download under way
  bool stopped_ = false;          // the host asked the download under way to stop
};

// DataFolder() + "Quarex_" + the stamp of the given local time ("130207_09h05m03").
std::string HistoryBaseName(const platform::LocalDateTime& time);
// The second after time, carried into minutes, hours, days, months and years.
platform::LocalDateTime NextSecond(const platform::LocalDateTime& time);
