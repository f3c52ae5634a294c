// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The loop of the tests' proxies: forwards the bytes of every client a listener accepts to a
// connection of its own to the real server and back, until the stop descriptor becomes readable.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string_view>
#include <thread>
#include <vector>

// connectToServer makes the server side of a new client (-1: the client is closed again).
// goesSilent sees every chunk a client sends; once it returns true nothing more is forwarded either
// way and every connection stays open, as behind a server that stopped answering.
inline void RelayConnections(int listener, int stop, const std::function<int()>& connectToServer,
                             const std::function<bool(std::string_view)>& goesSilent) {
  struct Pair {
    int client, server;
  };
  std::vector<Pair> pairs;
  bool silent = false;
  for (;;) {
    std::vector<pollfd> watched = {{stop, POLLIN, 0}, {listener, POLLIN, 0}};
    for (const Pair& pair : pairs) {
      // A silent relay reads nothing: what is sent stays unanswered.
      watched.push_back({pair.client, static_cast<short>(silent ? 0 : POLLIN), 0});
      watched.push_back({pair.server, static_cast<short>(silent ? 0 : POLLIN), 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents != 0) break;
    // The pairs polled; one accepted below waits for the next turn.
    const size_t polled = pairs.size();
    if (watched[1].revents & POLLIN) {
      const int client = accept(listener, nullptr, nullptr);
      const int server = client >= 0 ? connectToServer() : -1;
      if (server >= 0) {
        pairs.push_back({client, server});
      } else if (client >= 0) {
        close(client);
      }
    }
    std::vector<Pair> open;
    for (size_t k = 0; k < pairs.size(); ++k) {
      bool closed = false;
      for (const bool fromClient : {true, false}) {
        if (k >= polled || silent || closed) continue;
        const pollfd& from = watched[2 + 2 * k + (fromClient ? 0 : 1)];
        if (!(from.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[1 << 16];
        const ssize_t got = read(from.fd, buffer, sizeof buffer);
        closed = got <= 0;
        if (closed) continue;
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        if (fromClient && goesSilent(chunk)) {
          silent = true;
          continue;
        }
        const int to = fromClient ? pairs[k].server : pairs[k].client;
        for (size_t sent = 0; !closed && sent < chunk.size();) {
          const ssize_t wrote = write(to, chunk.data() + sent, chunk.size() - sent);
          closed = wrote <= 0;
          if (!closed) sent += static_cast<size_t>(wrote);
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

// A stream socket connected to address; -1 when it cannot connect.
inline int ConnectStream(const sockaddr* address, socklen_t length) {
  const int descriptor = socket(address->sa_family, SOCK_STREAM, 0);
  if (descriptor < 0) return -1;
  if (connect(descriptor, address, length) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// RelayConnections on a thread of its own, from Start to Stop (or destruction).
class ConnectionRelay {
 public:
  ConnectionRelay() = default;
  ~ConnectionRelay() { Stop(); }
  ConnectionRelay(const ConnectionRelay&) = delete;
  ConnectionRelay& operator=(const ConnectionRelay&) = delete;

  // Relays the clients of listener, which it closes at Stop (at once when it cannot start).
  void Start(int listener, std::function<int()> connectToServer,
             std::function<bool(std::string_view)> goesSilent) {
    if (Running() || listener < 0) return;
    if (pipe(stop_) != 0) {
      close(listener);
      return;
    }
    listener_ = listener;
    thread_ =
        std::thread([this, connect = std::move(connectToServer), silent = std::move(goesSilent)] {
          RelayConnections(listener_, stop_[0], connect, silent);
        });
  }
  bool Running() const { return thread_.joinable(); }
  // Closes every connection and the listener.
  void Stop() {
    if (!Running()) return;
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (const int descriptor : {listener_, stop_[0], stop_[1]}) close(descriptor);
  }

 private:
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
