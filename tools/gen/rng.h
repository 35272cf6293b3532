#pragma once
// The generators' randomness: deterministic for a seed on every platform (no standard
// distributions).

#include <array>
#include <cstdint>
#include <random>

namespace orvel::gen {

class Rng {
 public:
  explicit Rng(uint64_t seed) : engine_(seed) {}
  int between(int lo, int hi) { return lo + static_cast<int>(engine_() % (hi - lo + 1)); }
  // 0 <= result < n.
  size_t below(size_t n) { return static_cast<size_t>(engine_() % n); }
  bool chance(double p) { return (engine_() % 1000000) < p * 1000000; }
  template <typename T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[engine_() % N];
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace orvel::gen
