/*
 * Finds this PC's IPv4 LAN addresses from two sources, the default route's local address and the
 * host name's resolved addresses, then filters and deduplicates them and turns them into API URLs
 * on the local port. primary_lan_api caches the first URL for 30 seconds under a mutex, falling
 * back to the loopback URL when no address is found.
 */
#include "host/lan_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "host/local_host.h"

namespace orvel::host {

namespace {

// Any public address serves: connecting a UDP socket sends nothing, it only picks the route.
constexpr const char* kPublicResolver = "223.5.5.5";

std::string ipv4_text(const in_addr& addr) {
  char buf[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &addr, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The source address of the default route, unless it is a loopback one.
void add_default_route_address(std::vector<std::string>* ips) {
  // The time-outs bound sends and receives on the socket. connect on a UDP socket sends no packet;
  // it makes the kernel choose a route and a source address, which getsockname then reads.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  timeval timeout{0, 500000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(80);
  ::inet_pton(AF_INET, kPublicResolver, &remote.sin_addr);
  std::string address;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    address = ipv4_text(local.sin_addr);
  }
  ::close(fd);
  // A socket that did not get a route can report 0.0.0.0. That address and loopback addresses are
  // not reachable from the LAN.
  if (!address.empty() && !starts_with(address, "127.") && address != "0.0.0.0") {
    ips->push_back(address);
  }
}

std::vector<std::string> host_name_addresses() {
  std::vector<std::string> out;
  char name[256] = {};
  // The length passed is one less than the buffer, so the zero-initialised last byte keeps the
  // name terminated even when it is cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
  for (addrinfo* it = found; it; it = it->ai_next) {
    out.push_back(ipv4_text(reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr));
  }
  ::freeaddrinfo(found);
  return out;
}

std::mutex g_cache_mutex;
std::string g_cached_url;                           // guarded by g_cache_mutex
std::chrono::steady_clock::time_point g_cached_at;  // guarded by g_cache_mutex

}  // namespace

std::vector<std::string> get_lan_ips() {
  std::vector<std::string> ips;
  add_default_route_address(&ips);
  for (const auto& ip : host_name_addresses()) {
    // Link-local 169.254 addresses and duplicates are dropped, and the default-route address stays
    // first.
    if (ip.empty() || starts_with(ip, "127.") || starts_with(ip, "169.254.")) continue;
    if (std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
  }
  return ips;
}

std::vector<std::string> lan_api_urls() {
  std::vector<std::string> urls;
  for (const auto& ip : get_lan_ips()) {
    urls.push_back("http://" + ip + ":" + std::to_string(local_api_port()));
  }
  return urls;
}

std::string primary_lan_api() {
  std::lock_guard lock(g_cache_mutex);
  auto now = std::chrono::steady_clock::now();
  // The empty check covers the first call. Afterwards the cached value is never empty because of
  // the loopback fallback. The probe runs while the lock is held, so concurrent callers wait
  // instead of probing too.
  if (!g_cached_url.empty() && now - g_cached_at < std::chrono::seconds(30)) return g_cached_url;
  auto urls = lan_api_urls();
  g_cached_url = urls.empty() ? loopback_api_url() : urls.front();
  g_cached_at = now;
  return g_cached_url;
}

}  // namespace orvel::host
