/*
 * Loads the USB transport library, looks up its exports and forwards link calls through the stored
 * pointers. OpenUsbLink loads and binds before it initializes the link, and turns the result into
 * a bool and a log line. Once the library is freed, the handle and all pointers are null again and
 * the wrappers return -1. Closing the link must therefore come before the library is freed.
 */
#include "link/transport_binding.h"

#include <unistd.h>

#include <string>

#include "link/link_log.h"
#include "platform/dynamic_library.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

namespace {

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

template <typename Function>
bool TransportBinding::Bind(const char* name, Function* entryPoint) {
  *entryPoint = reinterpret_cast<Function>(platform::FindSymbol(library_, name));
  return *entryPoint != nullptr;
}

LinkOpening TransportBinding::LoadUsbLibrary() {
  const std::string path = Settings().ProgramFolder + "libtolvex.so";
  if (library_ == nullptr) {
    unsigned errorNumber = 0;
    library_ = platform::LoadSharedLibrary(path, &errorNumber, nullptr);
    if (library_ == nullptr) {
      WriteLinkLog("Cannot load USB dll [Error: %u]", errorNumber);
      return kLinkLibraryMissing;
    }
  }
  // The chain stops at the first missing export. The pointers bound before it are cleared below
  // together with the handle, since they would point into a freed library, and the next call loads
  // it again.
  const bool bound = Bind("USB_COM_Init", &entryPoints_.usbComInit) &&
                     Bind("USB_COM_Close", &entryPoints_.usbComClose) &&
                     Bind("Send_USB_Packet", &entryPoints_.sendUsbPacket) &&
                     Bind("Get_USB_Packet", &entryPoints_.getUsbPacket) &&
                     Bind("SetUSBRequest", &entryPoints_.setUsbRequest) &&
                     Bind("GetUSBOpened", &entryPoints_.getUsbOpened);
  if (!bound) {
    platform::FreeSharedLibrary(library_);
    library_ = nullptr;
    entryPoints_ = {};
    return kLinkLibraryBad;
  }
  return kLinkOpened;
}

void TransportBinding::UnloadUsbLibrary() {
  // The close needs its entry point, so it precedes the clearing. Coming from CloseUsbLink the
  // mark is already 0, so the link is not closed twice.
  if (linkOpen_ != 0) UsbComClose(0);
  entryPoints_ = {};
  if (library_ != nullptr) {
    platform::FreeSharedLibrary(library_);
    library_ = nullptr;
  }
}

bool TransportBinding::OpenUsbLink() {
  LinkOpening code = LoadUsbLibrary();
  if (code == kLinkOpened) {
    const std::string traceFilePath = DataFolder() + "debugusb.log";
    const int32_t debugSwitch = Settings().DebugMode ? 1 : 0;
    // Only the low 16 bits of the result are kept, so a -1 would be logged as 65535, with the
    // suffix that names no cause.
    code = static_cast<LinkOpening>(
        static_cast<uint16_t>(UsbComInit(debugSwitch, debugSwitch, traceFilePath.c_str())));
  }
  if (code == kLinkOpened) {
    linkOpen_ = 1;
    return false;
  }
  // The format leaves its bracket open and the suffix closes it: code 91 gives "[Error: 91 - USB
  // port not found or cannot to open] !".
  WriteLinkLog("\n Cannot open USB communication [Error: %u%s", static_cast<unsigned>(code),
               OpeningFailureSuffix(code));
  linkOpen_ = 0;
  return true;
}

void TransportBinding::CloseUsbLink(SerialPortParameter& port) {
  for (int& handle : port.handles) {
    if (handle != -1) {
      ::close(handle);
      handle = -1;
    }
  }
  // A close that returns anything but 0, including -1 for an unbound export, leaves the library
  // loaded.
  if (UsbComClose(0) == 0) UnloadUsbLibrary();
}

int32_t TransportBinding::UsbComInit(int32_t debugSwitch, int32_t debugLevel,
                                     const char* traceFilePath) {
  if (entryPoints_.usbComInit == nullptr) return -1;
  return entryPoints_.usbComInit(debugSwitch, debugLevel, traceFilePath);
}

int32_t TransportBinding::UsbComClose(int32_t closeMode) {
  const int32_t result =
      entryPoints_.usbComClose != nullptr ? entryPoints_.usbComClose(closeMode) : -1;
  linkOpen_ = 0;
  return result;
}

int32_t TransportBinding::UsbSendPacket(const uint8_t* packet, int32_t length, int32_t oneReport) {
  if (entryPoints_.sendUsbPacket == nullptr) return -1;
  return entryPoints_.sendUsbPacket(packet, length, oneReport);
}

int32_t TransportBinding::UsbGetPacket(uint8_t* destination) {
  if (entryPoints_.getUsbPacket == nullptr) return -1;
  return entryPoints_.getUsbPacket(destination);
}

int32_t TransportBinding::UsbSetRequest(UsbRequestMark request) {
  if (entryPoints_.setUsbRequest == nullptr) return -1;
  return entryPoints_.setUsbRequest(request);
}

int32_t TransportBinding::UsbGetOpened() {
  if (entryPoints_.getUsbOpened == nullptr) return -1;
  linkOpen_ = entryPoints_.getUsbOpened();
  return linkOpen_;
}
