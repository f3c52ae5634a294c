#pragma once

// A PostgreSQL server's socket folder of its own that forwards every connection to a real
// server's socket, until the client sends a marker ("BEGIN") for the n-th time: from then on it
// forwards nothing either way and keeps every connection open, as a proxy whose server went
// silent. Its thread runs from construction to Stop() (or destruction).

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    struct Pair {
      int client, server;
    };
    std::vector<Pair> pairs;
    int seen = 0;
    bool silent = false;
    for (;;) {
      std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Pair& pair : pairs) {
        // A silent proxy reads nothing: what is sent stays unanswered.
        watched.push_back({pair.client, static_cast<short>(silent ? 0 : POLLIN), 0});
        watched.push_back({pair.server, static_cast<short>(silent ? 0 : POLLIN), 0});
      }
      if (poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents != 0) break;
      if (watched[1].revents & POLLIN) {
        const int client = accept(listener_, nullptr, nullptr);
        const int server = ConnectToServer();
        if (client >= 0 && server >= 0) pairs.push_back({client, server});
      }
      std::vector<Pair> open;
      for (size_t k = 0; k < pairs.size(); ++k) {
        bool closed = false;
        for (const bool fromClient : {true, false}) {
          // A pair accepted in this turn was not polled yet.
          const size_t at = 2 + 2 * k + (fromClient ? 0 : 1);
          if (silent || closed || at >= watched.size()) continue;
          const pollfd& from = watched[at];
          if (!(from.revents & (POLLIN | POLLHUP | POLLERR))) continue;
          char buffer[1 << 16];
          const ssize_t got = read(from.fd, buffer, sizeof buffer);
          closed = got <= 0;
          if (closed) continue;
          const std::string_view chunk(buffer, static_cast<size_t>(got));
          if (fromClient && chunk.find(marker_) != std::string_view::npos && ++seen >= silentAt_) {
            silent = true;
            continue;
          }
          const int to = fromClient ? pairs[k].server : pairs[k].client;
          for (size_t sent = 0; sent < chunk.size();) {
            const ssize_t wrote = write(to, chunk.data() + sent, chunk.size() - sent);
            if (wrote <= 0) break;
            sent += static_cast<size_t>(wrote);
          }
        }
        if (closed) {
          close(pairs[k].client);
          close(pairs[k].server);
        } else {
          open.push_back(pairs[k]);
        }
      }
      pairs = open;
    }
    for (const Pair& pair : pairs) {
      close(pair.client);
      close(pair.server);
    }
  }

  std::string server_;
  std::string marker_;
  int silentAt_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
