#pragma once
// The slogans on service to villagers, rural revitalisation and Party-led governance shown on
// the login screen and the workbench.

#include <string>
#include <vector>

namespace orvel::client {

// The fixed list, 274 slogans, no two alike.
const std::vector<std::string>& slogans();

// One slogan picked uniformly at random, never avoid (unless it is the only one).
std::string random_slogan(const std::string& avoid = {});

}  // namespace orvel::client
