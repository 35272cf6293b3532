/*
 * Wraps a client socket for the HTTP server and applies time limits that depend on the phase:
 * headers, body or answer. Headers must arrive within header_time. A body or an answer gets
 * transfer_grace plus time earned by the bytes moved at min_rate, so slow clients are cut off
 * while large transfers may run long. read moves from headers to body at the blank line, and write
 * switches to the answer phase. ConnectionRegistry counts open sockets per peer address and can
 * shut them all down; a thread-local flag marks a connection to be closed after its answer.
 */
#include "http/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvel {

ConnectionStream::ConnectionStream(int sock, const ConnectionLimits& limits)
    : sock_(sock), limits_(limits), phase_start_(Clock::now()) {}

bool ConnectionStream::wait_for_request(std::chrono::milliseconds idle) {
  // Bytes left over in the buffer belong to a request already sent, so there is no need to wait.
  if (consumed_ < buffered_) return true;
  if (!wait(POLLIN, Clock::now() + idle)) return false;
  char probe;
  // Peeking one byte leaves it for read. A return of 0 means the peer closed, so the connection
  // ends instead of starting a request.
  ssize_t n = ::recv(sock_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0;
}

void ConnectionStream::begin_request() {
  // Called before each request, so header_time counts from the start of that request and not from
  // an earlier one on the same connection.
  phase_ = Phase::kHeaders;
  phase_start_ = Clock::now();
  header_bytes_ = 0;
  line_length_ = 0;
  moved_ = 0;
}

ConnectionStream::Clock::time_point ConnectionStream::read_deadline() const {
  if (phase_ == Phase::kHeaders) return phase_start_ + limits_.header_time;
  // moved_ × 1000 / min_rate is the time in milliseconds the moved bytes earn. For example, with
  // min_rate 10000 and 50000 bytes moved, 5000 ms are added to the grace.
  auto earned = std::chrono::milliseconds(moved_ * 1000 / limits_.min_rate);
  return phase_start_ + limits_.transfer_grace + earned;
}

ConnectionStream::Clock::time_point ConnectionStream::write_deadline() const {
  auto earned = std::chrono::milliseconds(moved_ * 1000 / limits_.min_rate);
  return phase_start_ + limits_.transfer_grace + earned;
}

bool ConnectionStream::wait(short events, Clock::time_point deadline) const {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{sock_, events, 0};
    // Each poll waits at most 60 s, and the loop recomputes what is left of the deadline.
    int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return false;
    if (rc == 0) continue;  // the loop checks the deadline again
    // Hang-up and error count as ready, so the following recv or send meets the failure at once
    // instead of waiting out the deadline.
    return (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool ConnectionStream::is_readable() const {
  return consumed_ < buffered_ || wait(POLLIN, read_deadline());
}

bool ConnectionStream::is_writable() const {
  // Before an answer has started, a write gets only transfer_grace from now.
  return wait(POLLOUT,
              phase_ == Phase::kAnswer ? write_deadline() : Clock::now() + limits_.transfer_grace);
}

bool ConnectionStream::fill() {
  for (;;) {
    if (!wait(POLLIN, read_deadline())) return false;
    // read calls fill only once the buffer is fully consumed, so replacing its contents loses
    // nothing.
    ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // A return of 0 (peer closed) and any other error both end the read.
    if (n <= 0) return false;
    buffered_ = static_cast<size_t>(n);
    consumed_ = 0;
    return true;
  }
}

void ConnectionStream::note_header_bytes(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    ++header_bytes_;
    // Carriage returns are skipped, so CRLF and bare LF line endings both count.
    if (data[i] == '\r') continue;
    if (data[i] != '\n') {
      ++line_length_;
      continue;
    }
    // In "GET / HTTP/1.1\r\n\r\n" the last '\n' ends an empty line after 18 bytes, which closes
    // the headers. The header_bytes_ > 2 test keeps an empty line within the first two bytes from
    // doing so.
    bool blank_line = line_length_ == 0 && header_bytes_ > 2;
    line_length_ = 0;
    if (blank_line) {
      phase_ = Phase::kBody;
      phase_start_ = Clock::now();
      // n - i - 1 is the number of bytes in this chunk after the blank line. They count as body
      // already moved, so they earn time in the body deadline.
      moved_ = n - i - 1;  // what follows in this read already belongs to the body
      return;
    }
  }
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (phase_ == Phase::kAnswer) {
    // The body after a "100 Continue" answer.
    phase_ = Phase::kBody;
    phase_start_ = Clock::now();
    moved_ = 0;
  }
  if (consumed_ == buffered_ && !fill()) return -1;
  size_t n = std::min(size, buffered_ - consumed_);
  std::memcpy(ptr, buffer_ + consumed_, n);
  consumed_ += n;
  if (phase_ == Phase::kHeaders) {
    note_header_bytes(ptr, n);
    // The limit applies only while still in headers; -1 tells the caller the read failed.
    if (phase_ == Phase::kHeaders && header_bytes_ > limits_.max_header_bytes) return -1;
  } else {
    moved_ += n;
  }
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (phase_ != Phase::kAnswer) {
    // The first write of an answer restarts the clock and the count, so the answer's deadline is
    // measured from its own start.
    phase_ = Phase::kAnswer;
    phase_start_ = Clock::now();
    moved_ = 0;
  }
  for (;;) {
    if (!wait(POLLOUT, write_deadline())) return -1;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial send
    // returns its count, and the caller writes the rest.
    ssize_t n = ::send(sock_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return -1;
    moved_ += static_cast<size_t>(n);
    return n;
  }
}

namespace {

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  // An address family other than IPv4 or IPv6 leaves ip empty and port unchanged.
  ip = text;
}

}  // namespace

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = peer_address(sock_, &port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // The port and ip are cleared first, so a failed getsockname yields an empty address and port 0.
  port = 0;
  ip.clear();
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    address_of(addr, ip, port);
  }
}

std::string peer_address(int sock, int* port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  std::string ip;
  int p = 0;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, p);
  if (port) *port = p;
  return ip;
}

bool ConnectionRegistry::admit(int sock, const std::string& address, size_t max_per_address) {
  std::lock_guard lock(mutex_);
  // A new address starts at a zero count. Each admitted socket must later be released with the
  // same address to keep the counts right.
  size_t& count = per_address_[address];
  if (count >= max_per_address) return false;
  ++count;
  open_.insert(sock);
  return true;
}

void ConnectionRegistry::release(int sock, const std::string& address) {
  std::lock_guard lock(mutex_);
  open_.erase(sock);
  auto it = per_address_.find(address);
  // An entry is removed when its count reaches zero, so the map holds only addresses with open
  // connections.
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

void ConnectionRegistry::shut_down_all() {
  // The lock keeps a released socket from being closed (and its number reused) meanwhile.
  std::lock_guard lock(mutex_);
  // shutdown, not close: it wakes threads blocked in poll or recv on these sockets and leaves
  // closing to the threads that own them.
  for (int sock : open_) ::shutdown(sock, SHUT_RDWR);
}

namespace {
// Each thread has its own flag, so marking a connection to close affects only the one served on
// this thread; it stays set until reset_connection_close.
thread_local bool t_close_after_answer = false;
}  // namespace

void close_connection_after_answer() {
  t_close_after_answer = true;
}

bool connection_must_close() {
  return t_close_after_answer;
}

void reset_connection_close() {
  t_close_after_answer = false;
}

}  // namespace orvel
