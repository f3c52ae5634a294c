// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * tolvex: the transport library between orvane and the inverter's USB adapter.
 *
 * The adapter is a USB HID device carrying a serial line to the inverter's controller. tolvex finds
 * it among the machine's HID devices, configures it, cuts outgoing packets into output reports and
 * collects the data bytes of incoming input reports on a reader thread of its own. It is a plain
 * byte pipe: it neither frames nor checks what it carries.
 *
 * Two kinds of adapter are known, told apart by vendor and product ID alone:
 *   first kind   0A6D:0005  5-byte reports, no configuration
 *   second kind  04B4:5500  9-byte reports, serial line set to 9600 baud 8N1 by a feature report
 *
 * Packets are cut into output reports as follows (byte 0 of every report is the report id 0):
 *   second kind  9 bytes: a count byte 0x30 + n, then n packet bytes (n = 7 for every full report);
 *                the last report of a packet whose length is no multiple of 7 carries the rest,
 *                its unused positions filled with 0x30. The one-byte form is 00 31 b 00 00 00 00 00 00.
 *   first kind   5 bytes: four packet bytes per report; the last report carries the rest, its unused
 *                positions filled with 0x00 (the adapter ends the data of a report at its first zero
 *                byte, as it does in its input reports). The one-byte form is 00 b 00 00 00.
 *
 * One caller thread at a time, with one exception: USB_COM_Close may be called from another thread
 * while Wait_USB_Packet waits, and ends that wait. The library's state exists once per process.
 * Nothing allocated on one side is released on the other, and no callback crosses: the caller
 * polls Get_USB_Packet, or waits for bytes with Wait_USB_Packet and then takes them.
 *
 * Trace: with a non-zero debug level and a non-empty trace-file path, every step is appended as
 * text to that file (each line feed written as CR LF), opening and closing the file for each text,
 * so it may be read or deleted while the library runs.
 */
#ifndef TOLVEX_TOLVEX_H
#define TOLVEX_TOLVEX_H

#include <stdint.h>

#if defined(__GNUC__)
#define TOLVEX_API __attribute__((visibility("default")))
#else
#define TOLVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The receive capacity: Get_USB_Packet's destination must hold this many bytes. */
#define TOLVEX_RECEIVE_CAPACITY 99999

/** USB_COM_Init's results. */
#define TOLVEX_OK 0
#define TOLVEX_NO_ADAPTER 98
#define TOLVEX_ADAPTER_NOT_OPENED 91
#define TOLVEX_NO_STOP_SIGNAL 5
#define TOLVEX_NO_READER 4

/**
 * Opens the adapter: closes whatever is still open (as USB_COM_Close with a non-zero mode), scans
 * every HID interface, configures the adapters of a known kind, selects the first one listed and
 * starts the reader thread.
 *
 * @param debugSwitch Only its low byte is kept. Reported in the trace and handed back when the
 *        library reopens itself; it does not switch the trace on or off.
 * @param debugLevel Only its low byte is kept. 0: no trace at all; any other value: trace.
 * @param traceFilePath Zero-terminated path of the trace file, copied (at most its first 299
 *        characters). Empty or null: no trace.
 *
 * @returns 0 (TOLVEX_OK): an adapter is open and the reader runs; GetUSBOpened gives 1.
 *          98 (TOLVEX_NO_ADAPTER): the scan failed or found no adapter of a known kind;
 *             GetUSBOpened gives 0.
 *          91 (TOLVEX_ADAPTER_NOT_OPENED): the system lists an adapter of a known kind, but it
 *             cannot be opened (most often the user may not open its device node); no other
 *             adapter could be; GetUSBOpened gives 0.
 *          5 (TOLVEX_NO_STOP_SIGNAL): the reader-stopped signal could not be made (this build's
 *             signal cannot fail, so 5 is not produced); the adapter stays open without a reader.
 *          4 (TOLVEX_NO_READER): the reader thread could not be started; the adapter stays open
 *             (GetUSBOpened gives 1) but nothing is received. Treat it as a failure.
 */
TOLVEX_API int32_t USB_COM_Init(int32_t debugSwitch, int32_t debugLevel, const char *traceFilePath);

/**
 * Stops the reader (waiting up to 3000 ms for its stop signal, then until it has ended in any
 * case), closes every device of the last scan and clears the open mark. Harmless when nothing is
 * open; may be called any number of times.
 *
 * @param closeMode 0 for a final close (the library is done with the adapter); any other value
 *        for a close before reopening.
 * @returns 0, always.
 */
TOLVEX_API int32_t USB_COM_Close(int32_t closeMode);

/**
 * Writes one packet to the adapter, report after report, waiting up to 3000 ms for each. Before
 * writing it heals the link: while a request is unanswered (SetUSBRequest) it checks that the
 * adapter is still attached, and it reopens the library (USB_COM_Init with the stored arguments)
 * when the adapter has gone, when nothing is open, or after 6 report writes in a row that did not
 * complete in time. If no adapter can be opened the packet is dropped.
 *
 * @param packet The packet bytes; read during the call only.
 * @param length Number of packet bytes; 0 writes no report, a negative length counts as 0.
 * @param oneReport 0: the whole packet is cut into reports. Non-zero: only the first packet byte
 *        is sent, in one report (the one-byte form, see above).
 * @returns 0, always: a failed report is only counted and traced. Call GetUSBOpened afterwards to
 *          learn whether the link is still open.
 */
TOLVEX_API int32_t Send_USB_Packet(const uint8_t *packet, int32_t length, int32_t oneReport);

/**
 * Hands over every byte received since the last call and empties the receive buffer. At most
 * 99,999 bytes are ever pending; bytes arriving beyond that are dropped.
 *
 * @param destination Buffer of at least TOLVEX_RECEIVE_CAPACITY (99,999) bytes, owned by the
 *        caller; the call takes no size.
 * @returns The number of bytes copied; 0 when none is pending or when the reader is just
 *          appending a report (the call never waits for it: poll again).
 */
TOLVEX_API int32_t Get_USB_Packet(uint8_t *destination);

/**
 * Waits until the receive buffer holds at least one byte, without taking any. The reader thread
 * wakes the wait as soon as an input report's bytes are in the buffer. A library without this
 * export is polled with Get_USB_Packet alone.
 *
 * @param timeoutMs The longest wait in milliseconds; 0 or less does not wait.
 * @returns The number of bytes pending (at least 1 when it returns before the time, 0 after it).
 *          -1 at once when the library is not open (never opened, after USB_COM_Close, after a
 *          result of 98 or 91, or once the adapter has been found gone, until the next
 *          Send_USB_Packet reopens it), and -1 when USB_COM_Close runs during the wait (from another thread) or a
 *          Send_USB_Packet finds the adapter gone.
 */
TOLVEX_API int32_t Wait_USB_Packet(int32_t timeoutMs);

/**
 * Sets the request mark.
 *
 * @param request Non-zero after sending a request whose reply is awaited; 0 once the reply is
 *        complete. While it is non-zero the next Send_USB_Packet checks that the adapter is still
 *        attached before writing.
 * @returns The value given, unchanged.
 */
TOLVEX_API int32_t SetUSBRequest(int32_t request);

/**
 * @returns The open mark: 1 while an adapter is selected and open (also after USB_COM_Init
 *          returned 5 or 4), 0 before the first USB_COM_Init, after a result of 98 or 91, after
 *          USB_COM_Close and once the adapter has been found gone.
 */
TOLVEX_API int32_t GetUSBOpened(void);

#ifdef __cplusplus
}
#endif

#endif /* TOLVEX_TOLVEX_H */
