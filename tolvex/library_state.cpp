// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolvex/library_state.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

#include "tolvex/tolvex.h"
#include "tolvex/trace_writer.h"

namespace tolvex {
namespace {

// Holds the library's one state object and runs the adapter session behind the exported C calls.
// USB_COM_Init ends an earlier session, scans, selects a record and starts the reader thread;
// sends and waits then work on that record until CloseLibrary takes it down. The openMark tells
// the calls whether a session is up, and the reader must have ended before the records are
// released.
LibraryState state;

void StopReader(LibraryState& s) {
  if (!s.reader.joinable()) return;
  s.stopRequest = 1;
  // Raised after stopRequest, so a reader whose read ends early already finds the stop asked for.
  if (s.selected != nullptr) s.layer->InterruptReads(s.selected->trafficHandle);
  s.readerStopped.WaitFor(std::chrono::milliseconds(kReaderStopWaitMs));
  // Whatever the signal did, the reader has ended before a record it reads is released.
  s.reader.join();
}

// Where the system refuses real-time scheduling (an ordinary user), the reader runs on at
// normal priority.
void AskRealTimePriority(std::thread& reader) {
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(reader.native_handle(), SCHED_FIFO, &parameters);
}

}  // namespace

void ReaderStoppedSignal::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

void ReaderStoppedSignal::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  changed_.notify_all();
}

bool ReaderStoppedSignal::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  bool signalled = changed_.wait_for(lock, wait, [this] { return signalled_; });
  // Cleared under the same lock even when the wait ran out; a Set that comes later still leaves
  // the signal up.
  signalled_ = false;
  return signalled;
}

LibraryState::LibraryState() : layer(MakeDeviceLayer()) {}

// Runs while the members still exist: destroying a std::thread that is still joinable would
// terminate the process.
LibraryState::~LibraryState() { CloseLibrary(*this, 0); }

LibraryState& State() { return state; }

DeviceLayer& TheDeviceLayer() { return *state.layer; }

void CloseLibrary(LibraryState& s, int32_t closeMode) {
  StopReader(s);
  s.selected = nullptr;
  ReleaseDeviceTable(*s.layer, s.deviceTable);
  // Falls before the waiters wake, so they find the library closed.
  s.openMark = 0;
  s.receiveBuffer.WakeWaiters();
  if (closeMode == 0) s.activeMark = 0;
}

}  // namespace tolvex

using tolvex::State;

extern "C" {

int32_t USB_COM_Init(int32_t debugSwitch, int32_t debugLevel, const char* traceFilePath) {
  tolvex::LibraryState& s = State();
  s.activeMark = 1;
  s.openMark = 0;
  // Keeps the low byte only: 256 becomes 0, 257 becomes 1.
  s.debugSwitch = static_cast<uint8_t>(debugSwitch);
  tolvex::SetTraceTarget(static_cast<uint8_t>(debugLevel), traceFilePath);
  uint8_t level = 0;
  char path[tolvex::kTracePathLength + 1];
  tolvex::CopyTraceTarget(level, path);
  tolvex::Trace("\nUSB initialize - DLL... ");
  tolvex::TraceFormat("\nUSB debug parameters - D:%u,DL:%u,F:%s ", unsigned{s.debugSwitch},
                      unsigned{level}, path);
  tolvex::Trace("\n USB adapter searching ... \n");
  // Mode 1 keeps the activeMark set above, and the close empties the table, as the scan requires.
  tolvex::CloseLibrary(s, 1);

  if (!tolvex::FindKnownDevice(*s.layer, s.deviceTable)) return TOLVEX_NO_ADAPTER;
  tolvex::AdapterKind kind = tolvex::AdapterKind::kUnknown;
  s.selected = tolvex::SelectKnownDevice(s.deviceTable, true, kind);
  // Records opened by this scan stay open here until the next close or init.
  if (s.selected == nullptr) {
    return s.deviceTable.unopenedAdapterListed ? TOLVEX_ADAPTER_NOT_OPENED : TOLVEX_NO_ADAPTER;
  }
  s.adapterKind = kind;
  // The link's frames hold zero bytes (every request has two), so they cannot pass whole.
  if (kind == tolvex::AdapterKind::kFirst) tolvex::Trace(tolvex::kFirstKindNote);
  s.openMark = 1;

  // Both are cleared before the thread starts: a reader that ended after StopReader's wait ran out
  // may have left the signal set, and stopRequest is still 1 from the last stop.
  s.readerStopped.Reset();
  s.stopRequest = 0;
  try {
    s.reader = std::thread(tolvex::CommProc);
  } catch (const std::system_error&) {
    return TOLVEX_NO_READER;
  }
  tolvex::AskRealTimePriority(s.reader);
  return TOLVEX_OK;
}

int32_t USB_COM_Close(int32_t closeMode) {
  tolvex::CloseLibrary(State(), closeMode);
  return 0;
}

int32_t Get_USB_Packet(uint8_t* destination) { return State().receiveBuffer.Take(destination); }

int32_t Wait_USB_Packet(int32_t timeoutMs) {
  tolvex::LibraryState& s = State();
  return s.receiveBuffer.WaitForBytes(std::chrono::milliseconds(timeoutMs), s.openMark);
}

// While nonzero, Send_USB_Packet checks that the adapter is attached before writing; if it has
// gone, that send clears the mark and tries to reopen.
int32_t SetUSBRequest(int32_t request) {
  State().requestMark = request;
  return request;
}

int32_t GetUSBOpened(void) { return State().openMark; }

}  // extern "C"
