// duogrid-bench-relay PORT HOST HOSTPORT COUNTS: a relay between a benchmark and its
// PostgreSQL server that counts what crosses it. It listens on 127.0.0.1:PORT, passes
// each connection on to HOST:HOSTPORT byte for byte, and keeps in the file COUNTS (see
// RelayCounts.h) the client's Query, Parse, Bind, Execute and Sync messages, read from
// the protocol's message headers, and the round trips: each time the server sends after
// the client has sent since the server last did. A message is counted before it is passed
// on. It runs until it is stopped (SIGTERM); it reads and writes without blocking, so a
// large result in one direction never holds up the other.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/RelayCounts.h"

namespace {

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The client's side of the protocol, read as it passes: first the untyped start-up
// messages (an SSL or GSS request, answered by one byte, then the start-up message or a
// cancel request), then typed messages (a type byte and a length). A connection whose
// start-up names the application "duogrid background" (the engine's reader of key
// samples) is not counted: its work is not the user's action.
class ClientMessages {
 public:
  explicit ClientMessages(bench::RelayCounters& counters) : counters_(counters) {}
  bool Counted() const { return counted_; }
  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
      if (skip_ > 0) {
        const std::size_t n = std::min<std::size_t>(skip_, size - i);
        skip_ -= n;
        i += n;
        continue;
      }
      message_.push_back(static_cast<unsigned char>(data[i++]));
      if (started_) {
        if (message_.size() < 5) continue;
        if (counted_) Count(message_[0]);
        skip_ = BigEndian(&message_[1]) - 4;
      } else {
        // A start-up message is read whole: its parameters name the application.
        if (message_.size() < 8 || message_.size() < BigEndian(&message_[0])) continue;
        const std::uint32_t code = BigEndian(&message_[4]);
        started_ = code != 80877103 && code != 80877104;  // an SSL or GSS request: the start-up follows
        const std::string body(message_.begin() + 8, message_.end());
        counted_ = body.find(std::string("application_name\0duogrid background\0", 36)) == std::string::npos;
      }
      message_.clear();
    }
  }

 private:
  void Count(unsigned char type) {
    switch (type) {
      case 'Q': ++counters_.queries; break;
      case 'P': ++counters_.parses; break;
      case 'B': ++counters_.binds; break;
      case 'E': ++counters_.executes; break;
      case 'S': ++counters_.syncs; break;
      default: break;
    }
  }
  bench::RelayCounters& counters_;
  bool started_ = false;
  bool counted_ = true;
  std::vector<unsigned char> message_;
  std::size_t skip_ = 0;
};

struct Link {
  int client = -1, server = -1;
  std::string toServer, toClient;  // read, not yet written
  std::unique_ptr<ClientMessages> messages;
  bool clientSpoke = false;  // the client sent since the server last did
  bool closed = false;
};

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    std::perror("duogrid-bench-relay: listen");
    std::exit(1);
  }
  return fd;
}

int Connect(const char* host, const char* port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, port, &hints, &found) != 0) return -1;
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

void Prepare(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bench::RelayCounters* MapCounters(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, sizeof(bench::RelayCounters)) != 0) return nullptr;
  void* at = ::mmap(nullptr, sizeof(bench::RelayCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return nullptr;
  return new (at) bench::RelayCounters{};
}

// Reads what `from` has into `into`; false once it is closed or broken.
bool ReadInto(int from, std::string& into, Link& link, bench::RelayCounters& counters, bool fromClient) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n > 0) {
      if (fromClient) {
        link.messages->Feed(buffer, static_cast<std::size_t>(n));
        link.clientSpoke = true;
      } else if (link.clientSpoke && link.messages->Counted()) {
        ++counters.roundTrips;
        link.clientSpoke = false;
      }
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

bool WriteOut(int to, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = ::write(to, pending.data(), pending.size());
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "Usage: duogrid-bench-relay PORT HOST HOSTPORT COUNTS\n");
    return 2;
  }
  bench::RelayCounters* counters = MapCounters(argv[4]);
  if (!counters) {
    std::perror("duogrid-bench-relay: the counts file");
    return 1;
  }
  const int listener = Listen(std::atoi(argv[1]));
  std::vector<std::unique_ptr<Link>> links;
  for (;;) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const auto& link : links) {
      fds.push_back({link->client, static_cast<short>(POLLIN | (link->toClient.empty() ? 0 : POLLOUT)), 0});
      fds.push_back({link->server, static_cast<short>(POLLIN | (link->toServer.empty() ? 0 : POLLOUT)), 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 1;
    for (std::size_t i = 0; i < links.size(); ++i) {
      Link& link = *links[i];
      const pollfd& c = fds[1 + 2 * i];
      const pollfd& s = fds[2 + 2 * i];
      if ((c.revents & (POLLIN | POLLHUP | POLLERR)) && !ReadInto(link.client, link.toServer, link, *counters, true))
        link.closed = true;
      if ((s.revents & (POLLIN | POLLHUP | POLLERR)) && !ReadInto(link.server, link.toClient, link, *counters, false))
        link.closed = true;
      if (!WriteOut(link.server, link.toServer) || !WriteOut(link.client, link.toClient)) link.closed = true;
    }
    std::erase_if(links, [](const std::unique_ptr<Link>& link) {
      if (!link->closed) return false;
      ::close(link->client);
      ::close(link->server);
      return true;
    });
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = Connect(argv[2], argv[3]);
      if (server < 0) {
        ::close(client);
        continue;
      }
      Prepare(client);
      Prepare(server);
      auto link = std::make_unique<Link>();
      link->client = client;
      link->server = server;
      link->messages = std::make_unique<ClientMessages>(*counters);
      links.push_back(std::move(link));
    }
  }
}
