#pragma once
// Under which addresses phones and other PCs on the office's LAN reach the local server.

#include <string>
#include <vector>

namespace orvel::host {

// IPv4 addresses of this PC: the source address of the default route first, then the host
// name's addresses; loopback and link-local ones left out. Empty without a network.
std::vector<std::string> get_lan_ips();

// "http://{ip}:{port}" for each LAN address (port: local_api_port()).
std::vector<std::string> lan_api_urls();

// The first LAN URL, else the loopback URL; computed at most every 30 seconds so that repeated
// redraws do not probe the network.
std::string primary_lan_api();

}  // namespace orvel::host
