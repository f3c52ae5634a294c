#include "link/transport_binding.h"

#include <unistd.h>

#include <string>

#include "app/debug_log.h"
#include "app/process_settings.h"
#include "link/link_log.h"
#include "platform/dynamic_library.h"

namespace {

using UsbComInitFunction = int32_t (*)(int32_t, int32_t, const char*);
using UsbComCloseFunction = int32_t (*)(int32_t);
using SendUsbPacketFunction = int32_t (*)(const uint8_t*, int32_t, int32_t);
using GetUsbPacketFunction = int32_t (*)(uint8_t*);
using SetUsbRequestFunction = int32_t (*)(int32_t);
using GetUsbOpenedFunction = int32_t (*)();

struct EntryPoints {
  UsbComInitFunction usbComInit = nullptr;
  UsbComCloseFunction usbComClose = nullptr;
  SendUsbPacketFunction sendUsbPacket = nullptr;
  GetUsbPacketFunction getUsbPacket = nullptr;
  SetUsbRequestFunction setUsbRequest = nullptr;
  GetUsbOpenedFunction getUsbOpened = nullptr;
};

void* usbLibrary = nullptr;
EntryPoints entryPoints;
int32_t usbLinkOpen = 0;

template <typename Function>
bool Bind(const char* name, Function* entryPoint) {
  *entryPoint = reinterpret_cast<Function>(platform::FindSymbol(usbLibrary, name));
  return *entryPoint != nullptr;
}

const char* OpeningFailureSuffix(LinkOpening code) {
  switch (code) {
    case kLinkLibraryMissing: return " - USB.DLL not found or cannot to load] ! \n ";
    case kLinkLibraryBad: return " - USB.DLL is bad] ! \n ";
    case kLinkPortNotFound: return " - USB port not found or cannot to open] ! \n ";
    case kLinkAdapterNotConnected: return " - USB adapter is not connected] ! \n ";
    default: return "] ! \n ";
  }
}

}  // namespace

LinkOpening LoadUsbLibrary() {
  const std::string path = Settings().ProgramFolder + "libtolvex.so";
  if (usbLibrary == nullptr) {
    unsigned errorNumber = 0;
    usbLibrary = platform::LoadSharedLibrary(path, &errorNumber, nullptr);
    if (usbLibrary == nullptr) {
      WriteLinkLog("Cannot load USB dll [Error: %u]", errorNumber);
      return kLinkLibraryMissing;
    }
  }
  const bool bound = Bind("USB_COM_Init", &entryPoints.usbComInit) &&
                     Bind("USB_COM_Close", &entryPoints.usbComClose) &&
                     Bind("Send_USB_Packet", &entryPoints.sendUsbPacket) &&
                     Bind("Get_USB_Packet", &entryPoints.getUsbPacket) &&
                     Bind("SetUSBRequest", &entryPoints.setUsbRequest) &&
                     Bind("GetUSBOpened", &entryPoints.getUsbOpened);
  if (!bound) {
    platform::FreeSharedLibrary(usbLibrary);
    usbLibrary = nullptr;
    entryPoints = {};
    return kLinkLibraryBad;
  }
  return kLinkOpened;
}

void UnloadUsbLibrary() {
  if (usbLinkOpen != 0) UsbComClose(0);
  entryPoints = {};
  if (usbLibrary != nullptr) {
    platform::FreeSharedLibrary(usbLibrary);
    usbLibrary = nullptr;
  }
}

bool OpenUsbLink(SerialPortParameter&) {
  LinkOpening code = LoadUsbLibrary();
  if (code == kLinkOpened) {
    const std::string traceFilePath = DataFolder() + "debugusb.log";
    const int32_t debugSwitch = Settings().DebugMode ? 1 : 0;
    code = static_cast<LinkOpening>(
        static_cast<uint16_t>(UsbComInit(debugSwitch, debugSwitch, traceFilePath.c_str())));
  }
  if (code == kLinkOpened) {
    usbLinkOpen = 1;
    return false;
  }
  WriteLinkLog("\n Cannot open USB communication [Error: %u%s", static_cast<unsigned>(code),
               OpeningFailureSuffix(code));
  usbLinkOpen = 0;
  return true;
}

void CloseUsbLink(SerialPortParameter& port) {
  for (int& handle : port.handles) {
    if (handle != -1) {
      ::close(handle);
      handle = -1;
    }
  }
  if (UsbComClose(0) == 0) UnloadUsbLibrary();
}

int32_t UsbComInit(int32_t debugSwitch, int32_t debugLevel, const char* traceFilePath) {
  if (entryPoints.usbComInit == nullptr) return -1;
  return entryPoints.usbComInit(debugSwitch, debugLevel, traceFilePath);
}

int32_t UsbComClose(int32_t closeMode) {
  const int32_t result =
      entryPoints.usbComClose != nullptr ? entryPoints.usbComClose(closeMode) : -1;
  usbLinkOpen = 0;
  return result;
}

int32_t UsbSendPacket(const uint8_t* packet, int32_t length, int32_t oneReport) {
  if (entryPoints.sendUsbPacket == nullptr) return -1;
  return entryPoints.sendUsbPacket(packet, length, oneReport);
}

int32_t UsbGetPacket(uint8_t* destination) {
  if (entryPoints.getUsbPacket == nullptr) return -1;
  return entryPoints.getUsbPacket(destination);
}

int32_t UsbSetRequest(UsbRequestMark request) {
  if (entryPoints.setUsbRequest == nullptr) return -1;
  return entryPoints.setUsbRequest(request);
}

int32_t UsbGetOpened() {
  if (entryPoints.getUsbOpened == nullptr) return -1;
  usbLinkOpen = entryPoints.getUsbOpened();
  return usbLinkOpen;
}

int32_t UsbLinkOpen() { return usbLinkOpen; }
