// Exponential back-off with jitter.
#pragma once

#include <chrono>

namespace trevalon::backoff {

using Duration = std::chrono::nanoseconds;

struct Config {
  Duration MaxDelay;   // upper bound before jitter
  Duration BaseDelay;  // the first delay
  double Factor;       // growth per retry
  double Jitter;       // relative spread of the randomisation

  // The delay before retry `retries`: BaseDelay exactly for 0; otherwise BaseDelay grown by Factor
  // once per retry (not at all for a negative count) while below MaxDelay, capped at MaxDelay, then
  // spread by ±Jitter with the process's default pseudo-random generator; never negative.
  Duration Backoff(int retries) const;
};

// 120 s, 1 s, 1.6, 0.2.
inline constinit Config DefaultConfig{std::chrono::seconds(120), std::chrono::seconds(1), 1.6, 0.2};

// A number drawn uniformly from [0, 1) by the process's default pseudo-random generator: one
// generator with the fixed default seed, safe to use from several threads.
double DefaultFloat64();

}  // namespace trevalon::backoff
