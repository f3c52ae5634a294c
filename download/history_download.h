#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download/download_host.h"
#include "history/window_state.h"
#include "link/transport_binding.h"
#include "platform/local_time.h"

// The port-parameter record of the latest download ("USB"); empty after a download that could
// not open the link or whose start-up exchange failed.
extern std::unique_ptr<SerialPortParameter> CurrentPortParameter;

// The Download action: names a new pair in DataFolder(), opens the link, reads the history
// pointers, reads the data-sample area and then the energy area block by block into the pair,
// and loads the pair into the window. Does nothing while another download runs.
void ActionDownloadExecute(DownloadHost& window);
// True while ActionDownloadExecute runs (window events are handled between blocks).
bool DownloadInProgress();

// The opening frame, the three handshake requests and the eight pointer reads. False (after a
// message to the user) when one request failed three times.
bool ReadHistoryPointers(MainWindowState& state);
// Reads pointer entryIndex from the table at tableByte, entry entryByte; an entry the
// controller does not echo takes its default. False only when the read failed three times.
bool ReadHistoryPointer(MainWindowState& state, uint8_t tableByte, uint8_t entryByte,
                        int entryIndex);
// Appends the block of a reply frame (from byte 9: 16 bytes for kind 1, 8 for kind 2) as
// decimal text; a data-sample line ends after every even block number. 0 written, 1 no file
// name, 2 the file cannot be opened or written.
int AppendHistoryBlock(const char* fileName, const uint8_t* reply, int blockNumber, int blockKind);

// DataFolder() + "Quarex_" + the stamp of the given local time ("130207_09h05m03").
std::string HistoryBaseName(const platform::LocalDateTime& time);
