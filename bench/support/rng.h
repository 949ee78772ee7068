// A small seeded generator (splitmix64), so that every generated file is
// the same byte for byte on every run and machine.
#pragma once
#include <cstdint>

struct Rng {
  uint64_t state;
};

inline uint64_t rng_next(Rng& r) {
  uint64_t z = (r.state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A number from 0 to bound - 1 (bound 0 gives 0).
inline uint32_t rng_below(Rng& r, uint32_t bound) {
  return bound ? static_cast<uint32_t>(rng_next(r) % bound) : 0;
}

// true with a chance of percent in a hundred.
inline bool rng_chance(Rng& r, uint32_t percent) { return rng_below(r, 100) < percent; }
