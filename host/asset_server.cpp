// asset-server: serves the program's asset tables over HTTP on 127.0.0.1, for
// browser tests and development. Every GET is answered by the app's own
// request handler, given the app's origin followed by the request target, so
// a browser pointed at it sees exactly the bytes that the app's web view gets.
//
//   asset-server [--port N]     (default 0: any free port)
//
// The first line on standard output is the base URL. Runs until SIGINT or
// SIGTERM, then exits with status 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "app_config.h"
#include "asset_table.h"
#include "http_request.h"

namespace {

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

bool send_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, p, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    p += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void send_response(int fd, const orvane::Response& response, bool head_only) {
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(orvane::http_reason(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!send_all(fd, head.data(), head.size())) return;
  if (!head_only) send_all(fd, response.body.data(), response.body.size());
}

orvane::Response plain(int status, std::string_view text) {
  orvane::Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(text.begin(), text.end());
  return response;
}

void serve_connection(int raw_fd, const orvane::RequestHandler& handler) {
  Fd fd(raw_fd);
  timeval timeout{10, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string received;
  char buffer[4096];
  while (received.find("\r\n\r\n") == std::string::npos) {
    if (received.size() > orvane::kMaxRequestHead) {
      send_response(fd.get(), plain(431, "request head too large\n"), false);
      return;
    }
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!received.empty()) send_response(fd.get(), plain(400, "malformed request\n"), false);
      return;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  const orvane::HttpRequest request = orvane::parse_http_request_head(received);
  if (!request.valid) {
    send_response(fd.get(), plain(400, "malformed request\n"), false);
    return;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    orvane::Response response = plain(405, "only GET is served\n");
    response.headers.emplace_back("Allow", "GET, HEAD");
    send_response(fd.get(), response, false);
    return;
  }
  send_response(fd.get(), handler.handle(handler.origin() + request.target),
                request.method == "HEAD");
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

  // The videos too, which the Linux program leaves to its media plugin.
  const orvane::RequestHandler handler({&orvane::program_assets(), &orvane::media_assets()},
                                       std::string(orvane::app_config().origin));

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("asset-server");
    return 1;
  }
  std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);

  std::thread acceptor([listener, &handler] {
    for (;;) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        return;
      }
      std::thread(serve_connection, client, std::cref(handler)).detach();
    }
  });
  acceptor.detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  std::fflush(stdout);
  std::_Exit(0);
}
