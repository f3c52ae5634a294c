// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/transport_binding.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "link/link_log.h"
#include "platform/dynamic_library.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

namespace {

// Loads the transport library, resolves its exports into function pointers and forwards calls
// through them. OpenUsbLink runs LoadUsbLibrary, then USB_COM_Init, and keeps the resulting code
// in lastOpening_, from which the advice to the user is chosen later. The wrappers return -1 while
// their pointer is null, so entryPoints_ has to be cleared whenever library_ is freed. linkOpen_
// is shared state: opening sets it, UsbComClose clears it and UsbGetOpened overwrites it.
const char* OpeningFailureSuffix(LinkOpening code) {
  switch (code) {
    case kLinkLibraryMissing: return " - USB.DLL not found or cannot to load] ! \n ";
    case kLinkLibraryBad: return " - USB.DLL is bad] ! \n ";
    case kLinkPortNotFound: return " - USB port not found or cannot to open] ! \n ";
    case kLinkAdapterNotConnected: return " - USB adapter is not connected] ! \n ";
    default: return "] ! \n ";
  }
}

// The adapters tolvex knows, by their USB identifiers.
struct AdapterIdentifiers {
  uint16_t vendorId;
  uint16_t productId;
};
constexpr AdapterIdentifiers kKnownAdapters[] = {{0x04B4, 0x5500}, {0x0A6D, 0x0005}};

bool IsKnownAdapter(const platform::HidrawNode& node) {
  for (const AdapterIdentifiers& adapter : kKnownAdapters) {
    // Both identifiers must match the same entry; a vendor from one and a product from the other
    // do not count.
    if (node.vendorId == adapter.vendorId && node.productId == adapter.productId) return true;
  }
  return false;
}

}  // namespace

std::string OpeningFailureAdvice(LinkOpening code, const std::string& programFolder,
                                 const std::string& loaderError,
                                 const std::vector<platform::HidrawNode>& nodes) {
  switch (code) {
    case kLinkOpened: return "";
    case kLinkAdapterNotConnected:
      return "No inverter adapter is connected (USB 04B4:5500 or 0A6D:0005): plug it in; lsusb "
             "lists it.";
    case kLinkPortNotFound: {
      std::string node;
      for (const platform::HidrawNode& listed : nodes) {
        // The first known adapter that this user cannot open is named. If none is listed, node
        // stays empty and the sentence still reads correctly without it.
        if (IsKnownAdapter(listed) && !listed.openable) {
          node = listed.devicePath + " ";
          break;
        }
      }
      return "The adapter " + node +
             "cannot be opened: no permission; see README › Adapter access.";
    }
    case kLinkLibraryMissing:
    case kLinkLibraryBad: {
      std::string folder = programFolder;
      // Drops the trailing slash for the message, while a folder that is just "/" is kept.
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return "libtolvex.so is missing from " + folder + " or cannot be loaded: " + loaderError +
             ".";
    }
  }
  // Reached by codes outside the enumeration, since the switch has no default: a result of 95
  // gives "(error 95)".
  char text[80];
  std::snprintf(text, sizeof text, "The adapter's reader could not be started (error %u).",
                static_cast<unsigned>(code));
  return text;
}

// Stores the lookup's result even when it is null, and has loaderError_ take the loader's text.
// Function is deduced from the member passed in, which gives the cast its type.
template <typename Function>
bool TransportBinding::Bind(const char* name, Function* entryPoint) {
  *entryPoint = reinterpret_cast<Function>(platform::FindSymbol(library_, name, &loaderError_));
  return *entryPoint != nullptr;
}

LinkOpening TransportBinding::LoadUsbLibrary() {
  const std::string path = Settings().ProgramFolder + "libtolvex.so";
  // A library that is already loaded is kept, but its exports are looked up again below.
  if (library_ == nullptr) {
    unsigned errorNumber = 0;
    library_ = platform::LoadSharedLibrary(path, &errorNumber, &loaderError_);
    if (library_ == nullptr) {
      WriteLinkLog("Cannot load USB dll [Error: %u]", errorNumber);
      return kLinkLibraryMissing;
    }
  }
  // The chain stops at the first export that is not found, so loaderError_ is not passed to
  // further lookups.
  const bool bound = Bind("USB_COM_Init", &entryPoints_.usbComInit) &&
                     Bind("USB_COM_Close", &entryPoints_.usbComClose) &&
                     Bind("Send_USB_Packet", &entryPoints_.sendUsbPacket) &&
                     Bind("Get_USB_Packet", &entryPoints_.getUsbPacket) &&
                     Bind("SetUSBRequest", &entryPoints_.setUsbRequest) &&
                     Bind("GetUSBOpened", &entryPoints_.getUsbOpened);
  if (!bound) {
    // The pointers already bound lead into the library being freed, so they are cleared with it;
    // the null library_ makes the next call load afresh.
    platform::FreeSharedLibrary(library_);
    library_ = nullptr;
    entryPoints_ = {};
    return kLinkLibraryBad;
  }
  // This export may be absent without failing the load. Passing null instead of loaderError_ keeps
  // its absence out of the text shown to the user.
  entryPoints_.waitUsbPacket = reinterpret_cast<int32_t (*)(int32_t)>(
      platform::FindSymbol(library_, "Wait_USB_Packet", nullptr));
  return kLinkOpened;
}

void TransportBinding::UnloadUsbLibrary() {
  // The close call goes through entryPoints_, so it has to come before they are cleared and the
  // library is freed.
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
    // Only the low 16 bits are kept: a result of -1 becomes 65535, which still counts as a
    // failure.
    code = static_cast<LinkOpening>(
        static_cast<uint16_t>(UsbComInit(debugSwitch, debugSwitch, traceFilePath.c_str())));
  }
  lastOpening_ = code;
  if (code == kLinkOpened) {
    linkOpen_ = 1;
    return true;
  }
  // The bracket opened here is closed by the suffix, which is why even its default text starts
  // with "]".
  WriteLinkLog("\n Cannot open USB communication [Error: %u%s", static_cast<unsigned>(code),
               OpeningFailureSuffix(code));
  linkOpen_ = 0;
  return false;
}

std::string TransportBinding::OpeningFailureAdvice() const {
  // The leading :: selects the free function rather than this method. The nodes are listed only
  // for kLinkPortNotFound, the one code whose advice uses them.
  return ::OpeningFailureAdvice(lastOpening_, Settings().ProgramFolder, loaderError_,
                                lastOpening_ == kLinkPortNotFound
                                    ? platform::ListHidrawNodes()
                                    : std::vector<platform::HidrawNode>{});
}

void TransportBinding::CloseUsbLink(SerialPortParameter& port) {
  for (int& handle : port.handles) {
    if (handle != -1) {
      ::close(handle);
      // Marking the slot empty keeps a second call from closing a descriptor number that may since
      // have been reused.
      handle = -1;
    }
  }
  // Any result but 0, including the -1 of an unbound export, leaves the library loaded.
  // UsbComClose has already cleared linkOpen_, so UnloadUsbLibrary does not close a second time.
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
  // The mark is cleared whatever the library answered.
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
  // Without the export, linkOpen_ keeps its previous value although -1 is returned.
  if (entryPoints_.getUsbOpened == nullptr) return -1;
  linkOpen_ = entryPoints_.getUsbOpened();
  return linkOpen_;
}

int32_t TransportBinding::UsbWaitPacket(int32_t timeoutMs) {
  // WaitsForBytes tells beforehand whether this export is bound.
  if (entryPoints_.waitUsbPacket == nullptr) return -1;
  return entryPoints_.waitUsbPacket(timeoutMs);
}
