#pragma once

#include <cstdint>

// The port-parameter record a download carries: the port name ("USB") and two system handle
// slots that stay empty with the USB transport (-1).
struct SerialPortParameter {
  char portName[5] = {};
  int handles[2] = {-1, -1};
};

// Opening result codes besides the non-zero results of USB_COM_Init.
constexpr uint16_t kLinkLibraryMissing = 81;
constexpr uint16_t kLinkLibraryBad = 82;

// Loads ProgramFolder + "libtolvex.so" (once) and binds its six exports: 0, 81 or 82.
uint16_t LoadUsbLibrary();
void UnloadUsbLibrary();
// False when the link is open, true when opening failed (the reason goes to the debug log).
bool OpenUsbLink(SerialPortParameter& port);
void CloseUsbLink(SerialPortParameter& port);

// Thin wrappers over the six exports; -1 while the export is not bound.
int32_t UsbComInit(int32_t debugSwitch, int32_t debugLevel, const char* traceFilePath);
int32_t UsbComClose(int32_t closeMode);
int32_t UsbSendPacket(const uint8_t* packet, int32_t length, int32_t oneReport);
int32_t UsbGetPacket(uint8_t* destination);
int32_t UsbSetRequest(int32_t request);
int32_t UsbGetOpened();

// The link-open mark: 1 after a successful opening, then the last GetUSBOpened result.
int32_t UsbLinkOpen();
