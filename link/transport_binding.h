// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hidraw_nodes.h"

// The port-parameter record a download carries: the port name ("USB") and two system handle
// slots that stay empty with the USB transport (-1).
struct SerialPortParameter {
  char portName[5] = {};
  int handles[2] = {-1, -1};
};

// Opening results: 0, the loader's two codes, and the results of USB_COM_Init that the debug log
// names (any other non-zero result is kept as its number).
enum LinkOpening : uint16_t {
  kLinkOpened = 0,
  kLinkLibraryMissing = 81,
  kLinkLibraryBad = 82,
  kLinkPortNotFound = 91,
  kLinkAdapterNotConnected = 98,
};

// The reason a failed opening (code) had and what to do about it, in one sentence for the user:
// no adapter; an adapter the user may not open, named by its node among nodes; or libtolvex.so
// missing from programFolder or not loadable, with the loader's text.
std::string OpeningFailureAdvice(LinkOpening code, const std::string& programFolder,
                                 const std::string& loaderError,
                                 const std::vector<platform::HidrawNode>& nodes);

// The request mark of the transport (SetUSBRequest).
enum UsbRequestMark : int32_t {
  kReplyComplete = 0,
  kReplyAwaited = 1,
};

// The binding to the transport library: ProgramFolder + "libtolvex.so", loaded by file name and
// bound by its six exports and, when the library has it, Wait_USB_Packet; and the link-open mark. The library stays loaded until
// UnloadUsbLibrary or CloseUsbLink; destroying the binding leaves it as it is, as a program that
// ends closes nothing.
class TransportBinding {
 public:
  TransportBinding() = default;
  TransportBinding(const TransportBinding&) = delete;
  TransportBinding& operator=(const TransportBinding&) = delete;

  // Loads the library (once) and binds its six exports: kLinkOpened, kLinkLibraryMissing or
  // kLinkLibraryBad. Wait_USB_Packet is bound when it is there; a library without it is polled.
  LinkOpening LoadUsbLibrary();
  void UnloadUsbLibrary();
  // True when the link is open, false when opening failed (the reason goes to the debug log).
  bool OpenUsbLink();
  // Closes the record's handles, closes the link and unloads the library.
  void CloseUsbLink(SerialPortParameter& port);
  // The result of the latest OpenUsbLink, and what the user is told about it when it failed
  // (OpeningFailureAdvice on this machine's hidraw nodes).
  LinkOpening LastOpening() const { return lastOpening_; }
  std::string OpeningFailureAdvice() const;

  // Thin wrappers over the six exports; -1 while the export is not bound.
  int32_t UsbComInit(int32_t debugSwitch, int32_t debugLevel, const char* traceFilePath);
  int32_t UsbComClose(int32_t closeMode);
  int32_t UsbSendPacket(const uint8_t* packet, int32_t length, int32_t oneReport);
  int32_t UsbGetPacket(uint8_t* destination);
  int32_t UsbSetRequest(UsbRequestMark request);
  int32_t UsbGetOpened();
  // Wait_USB_Packet: the bytes pending once some are or timeoutMs has passed; -1 when the library
  // is not open or has no such export.
  int32_t UsbWaitPacket(int32_t timeoutMs);
  bool WaitsForBytes() const { return entryPoints_.waitUsbPacket != nullptr; }

  // The link-open mark: 1 after a successful opening, then the last GetUSBOpened result.
  int32_t UsbLinkOpen() const { return linkOpen_; }

 private:
  struct EntryPoints {
    int32_t (*usbComInit)(int32_t, int32_t, const char*) = nullptr;
    int32_t (*usbComClose)(int32_t) = nullptr;
    int32_t (*sendUsbPacket)(const uint8_t*, int32_t, int32_t) = nullptr;
    int32_t (*getUsbPacket)(uint8_t*) = nullptr;
    int32_t (*setUsbRequest)(int32_t) = nullptr;
    int32_t (*getUsbOpened)() = nullptr;
    int32_t (*waitUsbPacket)(int32_t) = nullptr;  // optional
  };
  template <typename Function>
  bool Bind(const char* name, Function* entryPoint);

  void* library_ = nullptr;
  EntryPoints entryPoints_;
  int32_t linkOpen_ = 0;
  LinkOpening lastOpening_ = kLinkOpened;
  std::string loaderError_;  // the loader's text for the latest failed load or lookup
};
