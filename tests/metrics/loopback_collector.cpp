/*
 * Runs a scripted HTTP server on one background thread. The constructor binds and listens before
 * it starts the thread, which accepts one connection at a time, reads one request, stores it and
 * answers with the next status. Waiting is done in short polls, so the loops notice stopping_ and
 * the destructor can join. The mutex guards the stored requests, which a test may read while the
 * thread adds to them.
 */
#include "loopback_collector.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr int poll_interval_ms = 20;
constexpr size_t max_request_bytes = 4 << 20;

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binding to port 0 lets the kernel pick a free port, and getsockname then tells which one; port
// receives it in host byte order. The caller owns the returned descriptor.
int bound_loopback_socket(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("socket failed");
  sockaddr_in address = loopback_address(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeout_ms) > 0;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The name must be in lower case, since only the head is lowered. The leading line break makes it
// match only at the start of a line. Lowering keeps the length, so positions hold in head too: for
// content-length the value starts 2 + 14 + 1 = 17 past the match.
std::string header_value(const std::string& head, const std::string& name) {
  std::string lowered = lower(head);
  size_t at = lowered.find("\r\n" + name + ":");
  if (at == std::string::npos)
    return "";
  size_t start = at + 2 + name.size() + 1;
  size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

}  // namespace

LoopbackCollector::LoopbackCollector(std::vector<int> statuses) : statuses_(std::move(statuses)) {
  listener_ = bound_loopback_socket(port_);
  if (::listen(listener_, 8) != 0)
    throw std::runtime_error("listen failed");
  thread_ = std::thread([this] { serve(); });
}

LoopbackCollector::~LoopbackCollector() {
  stopping_ = true;
  // The thread must end before the listener is closed, as serve() polls it until then. An idle
  // thread sees stopping_ within about 20 ms.
  thread_.join();
  ::close(listener_);
}

std::string LoopbackCollector::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackCollector::Request> LoopbackCollector::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LoopbackCollector::next_status() {
  std::lock_guard lock(mutex_);
  return next_status_ < statuses_.size() ? statuses_[next_status_++] : 500;
}

void LoopbackCollector::serve() {
  while (!stopping_) {
    if (!readable(listener_, poll_interval_ms))
      continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
      continue;
    handle(connection);
    ::close(connection);
  }
}

void LoopbackCollector::handle(int connection) {
  std::string data;
  size_t head_end = std::string::npos;
  size_t body_length = 0;
  char buffer[8192];
  while (!stopping_ && data.size() < max_request_bytes) {
    // The 4 covers the line breaks that end the head: with head_end at 100 and a body of 5 bytes,
    // the request is complete at 109.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length)
      break;
    if (!readable(connection, poll_interval_ms))
      continue;
    ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0)
      return;
    data.append(buffer, static_cast<size_t>(got));
    // The head is cut after the last header's line break, because header_value looks for that
    // break to find the end of the value. A missing length gives 0, so the request then ends with
    // its head.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos)
      body_length = std::strtoul(
          header_value(data.substr(0, head_end + 2), "content-length").c_str(), nullptr, 10);
  }
  if (head_end == std::string::npos)
    return;

  std::string head = data.substr(0, head_end + 2);
  Request request;
  size_t first_space = head.find(' ');
  size_t second_space = head.find(' ', first_space + 1);
  request.method = head.substr(0, first_space);
  request.target = head.substr(first_space + 1, second_space - first_space - 1);
  request.content_type = header_value(head, "content-type");
  request.body = data.substr(head_end + 4, body_length);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  int status = next_status();
  if (status == never_answer) {
    // Hold the connection until the client gives up or the test ends.
    while (!stopping_) {
      if (readable(connection, poll_interval_ms) &&
          ::recv(connection, buffer, sizeof buffer, 0) <= 0)
        return;
    }
    return;
  }
  std::string response = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  // A client that followed the redirect would show up as a further request for /elsewhere.
  if (status >= 300 && status < 400)
    response += "Location: /elsewhere\r\n";
  response += "Content-Length: 2\r\nConnection: close\r\n\r\nok";
  ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
}

std::uint16_t closed_loopback_port() {
  std::uint16_t port = 0;
  ::close(bound_loopback_socket(port));
  return port;
}

}  // namespace testing_support
