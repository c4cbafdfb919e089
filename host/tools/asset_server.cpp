// asset-server: serves the program's asset tables over HTTP on 127.0.0.1, for
// browser tests and development. Every GET is answered by the app's own
// request handler, given the app's origin followed by the request target, so
// a browser pointed at it sees exactly the bytes that the app's web view gets.
//
//   asset-server [--port N]     (default 0: any free port)
//
// The first line on standard output is the base URL. Runs until SIGINT or
// SIGTERM, then exits with status 0. One request per connection, each
// connection on its own thread, at most 64 at once: beyond that, or when no
// thread can be had, the client gets 503 with Retry-After.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app_config.h"
#include "asset_table.h"
#include "http_request.h"

namespace {

using Clock = std::chrono::steady_clock;

// Connections answered at once, each on its own thread; any beyond get 503.
constexpr int kMaxServing = 64;
constexpr std::string_view kRetryAfterSeconds = "1";
// After its answer a connection reads and drops what the client still sends,
// for at most this long and this much, so that the client reads the answer
// instead of a reset. Refused connections do the same on the accepting
// thread, at most this many at a time.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::size_t kMaxDraining = 256;

std::string format_response(const orvane::Response& response, bool head_only) {
  std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(orvane::http_reason(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
  text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  if (!head_only) text.append(response.body.begin(), response.body.end());
  return text;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

orvane::Response plain(int status, std::string_view text) {
  orvane::Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(text.begin(), text.end());
  return response;
}

const std::string& busy_answer() {
  static const std::string text = [] {
    orvane::Response response = plain(503, "too many connections, try again\n");
    response.headers.emplace_back("Retry-After", std::string(kRetryAfterSeconds));
    return format_response(response, false);
  }();
  return text;
}

// Reads and drops what `fd` still has to say: true once the client has shut
// its side (or the connection failed), false while it may still send.
bool drop_input(int fd, std::size_t& dropped) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      dropped += static_cast<std::size_t>(n);
      if (dropped > kDrainBytes) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
}

// One served connection. It owns the socket and its place among the
// connections served at once; at the end the answer is finished as above.
class Connection {
 public:
  Connection(int fd, std::atomic<int>& serving) noexcept : fd_(fd), serving_(serving) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    ::shutdown(fd_, SHUT_WR);
    const auto deadline = Clock::now() + kDrainTime;
    std::size_t dropped = 0;
    while (!drop_input(fd_, dropped)) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) == 0) break;
    }
    ::close(fd_);
    // Once the server is idle, what the answers freed goes back to the system.
    if (serving_.fetch_sub(1) == 1) ::malloc_trim(0);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
  std::atomic<int>& serving_;
};

void answer(const Connection& connection, const orvane::Response& response, bool head_only) {
  send_all(connection.get(), format_response(response, head_only));
}

// Reads the request head into `received`: the head's length (its blank line
// included), 0 when the client sent nothing or the head is malformed, or
// npos when it is longer than any request head may be.
std::size_t read_head(int fd, std::string& received) {
  char buffer[4096];
  for (;;) {
    if (received.size() >= orvane::kMaxRequestHead) return std::string::npos;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    const std::size_t from = received.size() < 3 ? 0 : received.size() - 3;
    received.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = received.find("\r\n\r\n", from);
    if (end == std::string::npos) continue;
    return end + 4 > orvane::kMaxRequestHead ? std::string::npos : end + 4;
  }
}

void serve_connection(int fd, const orvane::RequestHandler& handler, std::atomic<int>& serving) {
  const Connection connection(fd, serving);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  try {
    std::string received;
    const std::size_t head_length = read_head(fd, received);
    if (head_length == std::string::npos) {
      answer(connection, plain(431, "request head too large\n"), false);
      return;
    }
    if (head_length == 0) {
      if (!received.empty()) answer(connection, plain(400, "malformed request\n"), false);
      return;
    }
    const orvane::HttpRequest request = orvane::parse_http_request_head(received);
    if (!request.valid) {
      answer(connection, plain(400, "malformed request\n"), false);
      return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
      orvane::Response response = plain(405, "only GET is served\n");
      response.headers.emplace_back("Allow", "GET, HEAD");
      answer(connection, response, false);
      return;
    }
    answer(connection, handler.handle_whole(handler.origin() + request.target),
           request.method == "HEAD");
  } catch (const std::exception&) {
    // Out of memory, most likely: this client gets a short error if it can,
    // and the others are served on.
    try {
      answer(connection, plain(500, "internal error\n"), false);
    } catch (const std::exception&) {
    }
  }
}

// Connections refused with 503, kept until the client has closed its side.
struct Draining {
  int fd;
  Clock::time_point deadline;
  std::size_t dropped = 0;
};

void refuse(int fd, std::vector<Draining>& draining) {
  // The answer is short and the socket new: it fits its send buffer at once.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::send(fd, busy_answer().data(), busy_answer().size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  if (draining.size() >= kMaxDraining) {
    ::close(fd);
    return;
  }
  draining.push_back({fd, Clock::now() + kDrainTime});
}

// Accepts connections until the listener fails: each gets a thread while
// fewer than kMaxServing are being served, and 503 otherwise or when no
// thread can be had.
void accept_connections(int listener, const orvane::RequestHandler& handler) {
  // Outlives this loop: served connections give their place back.
  static std::atomic<int> serving{0};
  std::vector<Draining> draining;
  std::vector<pollfd> watched;
  for (;;) {
    watched.assign(1, pollfd{listener, POLLIN, 0});
    auto wake = Clock::time_point::max();
    for (const Draining& d : draining) {
      watched.push_back(pollfd{d.fd, POLLIN, 0});
      wake = std::min(wake, d.deadline);
    }
    const int wait_ms =
        draining.empty()
            ? -1
            : static_cast<int>(std::max<std::int64_t>(
                  0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
    if (::poll(watched.data(), watched.size(), wait_ms) < 0 && errno != EINTR) return;

    const auto polled = Clock::now();
    for (std::size_t i = draining.size(); i-- > 0;) {
      Draining& d = draining[i];
      const bool done =
          polled >= d.deadline || (watched[i + 1].revents != 0 && drop_input(d.fd, d.dropped));
      if (!done) continue;
      ::close(d.fd);
      d = draining.back();
      draining.pop_back();
    }

    if ((watched[0].revents & POLLIN) == 0) continue;
    for (int accepted = 0; accepted < kMaxServing; ++accepted) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
          break;
        if (errno == EMFILE || errno == ENFILE) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
        }
        return;
      }
      if (serving.load() >= kMaxServing) {
        refuse(client, draining);
        continue;
      }
      serving.fetch_add(1);
      try {
        std::thread(serve_connection, client, std::cref(handler), std::ref(serving)).detach();
      } catch (const std::system_error&) {
        serving.fetch_sub(1);
        refuse(client, draining);
      }
    }
  }
}

int usage() {
  std::fprintf(stderr, "usage: asset-server [--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc{} || end != value.data() + value.size() || port < 0 || port > 65535) {
        return usage();
      }
    } else {
      return usage();
    }
  }

  // Signals are taken by sigwait below, in no thread's handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // One allocator arena for every thread: with an arena per connection
  // thread, each keeps the memory its answers freed long after a burst of
  // clients has gone. Answers spend their time decompressing, not allocating.
  ::mallopt(M_ARENA_MAX, 1);

  // The videos too, which the Linux program leaves to its media plugin.
  const orvane::RequestHandler handler({&orvane::program_assets(), &orvane::media_assets()},
                                       std::string(orvane::app_config().origin));

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    std::perror("asset-server: socket");
    return 1;
  }
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("asset-server");
    return 1;
  }
  std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);

  std::thread(accept_connections, listener, std::cref(handler)).detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  std::fflush(stdout);
  std::_Exit(0);
}
