// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A PostgreSQL server's socket folder of its own that forwards every connection to a real
// server's socket, until the client sends a marker ("BEGIN") for the n-th time: from then on it
// forwards nothing either way and keeps every connection open, as a proxy whose server went
// silent. Its thread runs from construction to Stop() (or destruction).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "tests/connection_relay.h"

class SilentProxy {
 public:
  // Listens in folder (which must exist) for clients of the server in serverFolder, and goes
  // silent when the clients have sent marker for the count-th time, that chunk included.
  SilentProxy(const std::string& folder, const std::string& serverFolder, const std::string& marker,
              int count) {
    relay_.Start(
        Listen(folder + "/.s.PGSQL.5432"),
        [server = Address(serverFolder + "/.s.PGSQL.5432")] {
          return ConnectStream(reinterpret_cast<const sockaddr*>(&server), sizeof server);
        },
        [marker, count, seen = 0](std::string_view chunk) mutable {
          return chunk.find(marker) != std::string_view::npos && ++seen >= count;
        });
  }
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  bool Listening() const { return relay_.Running(); }
  void Stop() { relay_.Stop(); }

 private:
  static sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
  }
  static int Listen(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(descriptor, 8) != 0) {
      close(descriptor);
      return -1;
    }
    return descriptor;
  }

  ConnectionRelay relay_;
};
