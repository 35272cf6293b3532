#pragma once
// Where the server the client talks to stands, as far as secrets are concerned: this PC's own
// in-process server, or another PC's, and whether the way there is encrypted.

#include <string>

namespace orvel::client {

// Whether base is this PC's in-process server (local_api_url()) rather than another PC's.
bool is_own_server(const std::string& base);

// Whether a secret sent to base would cross the network unencrypted: plain HTTP to a host that
// is not this machine's loopback.
bool secrets_travel_in_clear(const std::string& base);

}  // namespace orvel::client
