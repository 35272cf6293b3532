#pragma once
// One client connection of the HTTP server, below the HTTP parser: reads and writes with
// deadlines that a slow client cannot stretch, and the bounds on open connections. Internal
// to the HTTP server (the parser's stream type shows here); route modules never see it.

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orvel {

struct ConnectionLimits {
  // Headers must arrive whole within this time, and hold at most max_header_bytes.
  std::chrono::milliseconds header_time{10'000};
  size_t max_header_bytes = 64 << 10;
  // A body, and an answer, get this time plus one second per min_rate bytes moved, so a large
  // upload or download on a slow line finishes while a trickle does not hold a worker.
  std::chrono::milliseconds transfer_grace{10'000};
  size_t min_rate = 16 << 10;
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds keep_alive_idle{5'000};
  size_t max_per_address = 64;
};

// The socket of one connection as the parser reads and writes it. begin_request() starts the
// clock of each request on the connection.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, const ConnectionLimits& limits);

  // Waits up to `idle` for the first byte of the next request; false when none comes, the
  // peer closed the connection or the server stops.
  bool wait_for_request(std::chrono::milliseconds idle);
  void begin_request();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return sock_; }

 private:
  enum class Phase { kHeaders, kBody, kAnswer };
  using Clock = std::chrono::steady_clock;

  Clock::time_point read_deadline() const;
  Clock::time_point write_deadline() const;
  // Waits until the socket is ready for `events` or the deadline passes.
  bool wait(short events, Clock::time_point deadline) const;
  bool fill();
  void note_header_bytes(const char* data, size_t n);

  int sock_;
  const ConnectionLimits& limits_;
  Phase phase_ = Phase::kHeaders;
  Clock::time_point phase_start_;
  size_t header_bytes_ = 0;
  size_t line_length_ = 0;  // characters of the current header line, CR not counted
  size_t moved_ = 0;        // body bytes read, or answer bytes written, in this phase
  char buffer_[4096];
  size_t buffered_ = 0, consumed_ = 0;
};

// The open connections: at most max_per_address from one client address. Shutting them all
// down wakes every worker blocked on a connection, so the server can stop at once.
class ConnectionRegistry {
 public:
  // Records the connection; false when its address already holds the most it may.
  bool admit(int sock, const std::string& address, size_t max_per_address);
  void release(int sock, const std::string& address);
  void shut_down_all();

 private:
  std::mutex mutex_;
  std::map<std::string, size_t> per_address_;
  std::set<int> open_;
};

// The client address of a connected socket, as text ("" when it cannot be read).
std::string peer_address(int sock, int* port = nullptr);

// Whether the connection being served on this thread must close after the current answer:
// set by a handler that answered without reading the body, whose bytes would otherwise be
// read as the next request.
void close_connection_after_answer();
bool connection_must_close();
void reset_connection_close();

}  // namespace orvel
