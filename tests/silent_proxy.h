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
#include <thread>

#include "tests/connection_relay.h"

class SilentProxy {
 public:
  // Listens in folder (which must exist) for clients of the server in serverFolder, and goes
  // silent when the clients have sent marker for the count-th time, that chunk included.
  SilentProxy(const std::string& folder, const std::string& serverFolder, const std::string& marker,
              int count)
      : server_(serverFolder + "/.s.PGSQL.5432"), marker_(marker), silentAt_(count) {
    listener_ = Listen(folder + "/.s.PGSQL.5432");
    if (listener_ >= 0 && pipe(stop_) == 0) thread_ = std::thread(&SilentProxy::Run, this);
  }
  ~SilentProxy() { Stop(); }
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  bool Listening() const { return thread_.joinable(); }
  void Stop() {
    if (!thread_.joinable()) return;
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (const int descriptor : {listener_, stop_[0], stop_[1]}) close(descriptor);
  }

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
  int ConnectToServer() const {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(server_);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(descriptor);
      return -1;
    }
    return descriptor;
  }

  void Run() {
    int seen = 0;
    RelayConnections(
        listener_, stop_[0], [this] { return ConnectToServer(); },
        [&](std::string_view chunk) {
          return chunk.find(marker_) != std::string_view::npos && ++seen >= silentAt_;
        });
  }

  std::string server_;
  std::string marker_;
  int silentAt_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
