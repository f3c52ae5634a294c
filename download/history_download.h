#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "history/window_state.h"
#include "link/transport_binding.h"
#include "platform/local_time.h"

// The port-parameter record of the latest download ("USB"); empty after a download that could
// not open the link or whose start-up exchange failed.
extern std::unique_ptr<SerialPortParameter> CurrentPortParameter;

// How a download ended.
enum class DownloadEnd {
  kComplete,
  kAlreadyRunning,      // another download runs: this one did nothing
  kAdapterInUse,        // another process downloads: this one sent nothing and wrote nothing
  kNoAdapterLock,       // no adapter lock could be made: nothing sent, nothing written
  kNoFiles,             // the data folder takes no new file
  kLinkNotOpened,       // the transport library or the adapter is missing
  kStartUpFailed,       // a request of the start-up exchange failed three times
  kCommunicationError,  // a block failed three times
  kWriteFailure,        // a block could not be written
  kCancelled,           // the user asked to cancel
  kWindowClosing,       // the user closed the main window
};

// What a download did and went through.
struct DownloadResult {
  DownloadEnd end = DownloadEnd::kAlreadyRunning;
  std::vector<std::string> files;  // the files it wrote, the data-sample file first
  int samples = 0;                 // the records in them
  int energyRecords = 0;
  int retries = 0;            // attempts after a failed one
  int timeouts = 0;           // attempts whose reply did not come in time
  int64_t bytesReceived = 0;  // from the adapter, replies and stray bytes alike
  double seconds = 0;
};

// The Download action: makes a new pair in DataFolder() under the first free stamp from the
// start time on, opens the link, reads the history pointers, reads the data-sample area and then
// the energy area block by block into the pair, and loads the pair into the window. A file that
// stays empty is removed. Does nothing while another download runs; holds the adapter lock from
// before the pair is made until it returns, and ends at once, with a message, when another
// process holds it. Progress, events and messages go through the host.
DownloadResult ActionDownloadExecute(DownloadHost& host);
// True while ActionDownloadExecute runs (window events are handled between blocks).
bool DownloadInProgress();

// The opening frame, the three handshake requests and the eight pointer reads into the host's
// state. False (after a message to the user) when one request failed three times.
bool ReadHistoryPointers(DownloadHost& host);
// Reads pointer entryIndex from the table at tableByte, entry entryByte; an entry the
// controller does not echo takes its default. False only when the read failed three times.
bool ReadHistoryPointer(DownloadHost& host, uint8_t tableByte, uint8_t entryByte, int entryIndex);
// DataFolder() + "Quarex_" + the stamp of the given local time ("130207_09h05m03").
std::string HistoryBaseName(const platform::LocalDateTime& time);
// The second after time, carried into minutes, hours, days, months and years.
platform::LocalDateTime NextSecond(const platform::LocalDateTime& time);

// The local time a download names its pair after; tests may fix it (null restores the clock).
using DownloadClock = platform::LocalDateTime (*)();
void SetDownloadClock(DownloadClock clock);
