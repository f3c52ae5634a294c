// SPDX-License-Identifier: GPL-3.0-or-later
/* A stand-in for the transport library: the six exports and Wait_USB_Packet over a recorded
   state. Built once with all of them, once without GetUSBOpened and once without
   Wait_USB_Packet. */

#include <string.h>

#include "fake_tolvex.h"

// Plays a USB device from a script that a test writes into one static state, reached through
// FakeTolvexControl. Sending records the request and releases queued reply chunks; Get_USB_Packet
// then hands them out in order, one per call, while Wait_USB_Packet only reports the size of the
// next. Call counts and arguments stay in the state for the test to compare.
#define EXPORT __attribute__((visibility("default")))

static struct FakeTolvexState state;

EXPORT struct FakeTolvexState* FakeTolvexControl(void) { return &state; }

EXPORT int32_t USB_COM_Init(int32_t debugSwitch, int32_t debugLevel, const char* traceFilePath) {
  ++state.initCalls;
  state.initDebugSwitch = debugSwitch;
  state.initDebugLevel = debugLevel;
  strncpy(state.initTraceFilePath, traceFilePath, sizeof state.initTraceFilePath - 1);
  state.opened = state.initResult == 0 ? 1 : 0;
  return state.initResult;
}

EXPORT int32_t USB_COM_Close(int32_t closeMode) {
  ++state.closeCalls;
  state.lastCloseMode = closeMode;
  state.opened = 0;
  return 0;
}

EXPORT int32_t Send_USB_Packet(const uint8_t* packet, int32_t length, int32_t oneReport) {
  ++state.sendCalls;
  state.lastOneReport = oneReport;
  // Bytes pile up over successive sends until sentCount is reset; those past the buffer's end are
  // dropped.
  for (int32_t i = 0; i < length && state.sentCount < FAKE_TOLVEX_BYTES; ++i) {
    state.sent[state.sentCount++] = packet[i];
  }
  // Zero releases the whole queue, and a step past its end stops at chunkCount.
  if (state.chunksPerSend == 0 || state.availableChunks + state.chunksPerSend > state.chunkCount) {
    state.availableChunks = state.chunkCount;
  } else {
    state.availableChunks += state.chunksPerSend;
  }
  return 0;
}

EXPORT int32_t Get_USB_Packet(uint8_t* destination) {
  ++state.getCalls;
  if (state.chunksTaken >= state.availableChunks) return 0;
  // chunkEnds holds running end offsets into queued: ends 3, 3, 6 give chunks of 3, 0 and 3 bytes.
  // The empty one is used up yet returns 0, like an idle poll.
  const int32_t begin = state.chunksTaken == 0 ? 0 : state.chunkEnds[state.chunksTaken - 1];
  const int32_t end = state.chunkEnds[state.chunksTaken++];
  memcpy(destination, state.queued + begin, (size_t)(end - begin));
  return end - begin;
}

EXPORT int32_t SetUSBRequest(int32_t request) {
  ++state.requestCalls;
  state.requestMark = request;
  return request;
}

#ifndef FAKE_TOLVEX_WITHOUT_WAIT
/* Returns at once, as the tests' clocks move on by themselves. */
EXPORT int32_t Wait_USB_Packet(int32_t timeoutMs) {
  ++state.waitCalls;
  // The first call sets both extremes, so zeroing waitCalls starts a new measurement.
  if (state.waitCalls == 1 || timeoutMs > state.longestWaitMs) state.longestWaitMs = timeoutMs;
  if (state.waitCalls == 1 || timeoutMs < state.shortestWaitMs) state.shortestWaitMs = timeoutMs;
  if (state.chunksTaken < state.availableChunks) {
    const int32_t begin = state.chunksTaken == 0 ? 0 : state.chunkEnds[state.chunksTaken - 1];
    return state.chunkEnds[state.chunksTaken] - begin;
  }
  return state.waitResultWhenEmpty;
}
#endif

#ifndef FAKE_TOLVEX_WITHOUT_GET_OPENED
EXPORT int32_t GetUSBOpened(void) { return state.opened; }
#endif
