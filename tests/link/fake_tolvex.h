// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/* What the fake transport library records and replays; reached through its FakeTolvexControl
   export, so the test and the library share one state per load. */

#include <stdint.h>

#define FAKE_TOLVEX_BYTES 4096
#define FAKE_TOLVEX_CHUNKS 256

struct FakeTolvexState {
  int32_t initResult; /* what USB_COM_Init returns */
  int32_t initCalls;
  int32_t initDebugSwitch;
  int32_t initDebugLevel;
  char initTraceFilePath[300];
  int32_t closeCalls;
  int32_t lastCloseMode;
  int32_t opened; /* what GetUSBOpened returns */
  int32_t requestMark;
  int32_t requestCalls;
  int32_t sendCalls;
  int32_t lastOneReport;
  int32_t sentCount;
  uint8_t sent[FAKE_TOLVEX_BYTES];
  /* Received bytes handed out one queued chunk per Get_USB_Packet call. Chunks up to
     availableChunks have arrived; a packet sent makes every chunk queued so far arrive, as a
     reply comes after its request. */
  int32_t queuedCount;
  uint8_t queued[FAKE_TOLVEX_BYTES];
  int32_t chunkCount;
  int32_t chunkEnds[FAKE_TOLVEX_CHUNKS];
  int32_t availableChunks;
  int32_t chunksTaken;
  int32_t chunksPerSend; /* when not 0, a packet sent makes only this many more chunks arrive */
  int32_t getCalls;
  /* Wait_USB_Packet's calls, the longest and shortest wait asked for, and what it returns while
     no chunk has arrived (0: the time passed, -1: not open). */
  int32_t waitCalls;
  int32_t longestWaitMs;
  int32_t shortestWaitMs;
  int32_t waitResultWhenEmpty;
};

#ifdef __cplusplus
extern "C" {
#endif
struct FakeTolvexState* FakeTolvexControl(void);
#ifdef __cplusplus
}
#endif
