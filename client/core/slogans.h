#pragma once
// The slogans on service to villagers, rural revitalisation and Party-led governance shown on
// the login screen and the workbench.

#include <random>
#include <string>
#include <vector>

namespace orvel::client {

// The fixed list, no two alike.
const std::vector<std::string>& slogans();

// One slogan picked uniformly at random, never avoid (unless it is the only one).
std::string random_slogan(const std::string& avoid = {});
// The same, drawn from the given generator (a seeded one repeats its picks).
std::string random_slogan(std::mt19937& generator, const std::string& avoid = {});

}  // namespace orvel::client
