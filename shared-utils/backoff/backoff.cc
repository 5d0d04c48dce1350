#include "shared-utils/backoff/backoff.h"

#include <mutex>
#include <random>

namespace trevalon::backoff {

double DefaultFloat64() {
  static std::mutex mu;
  static std::mt19937_64 gen;  // never seeded: the default generator of the process
  std::lock_guard lock(mu);
  // 53 random bits make a double in [0, 1) with every value equally likely.
  return static_cast<double>(gen() >> 11) * 0x1.0p-53;
}

Duration Config::Backoff(int retries) const {
  if (retries == 0) return BaseDelay;
  double backoff = static_cast<double>(BaseDelay.count());
  const double max = static_cast<double>(MaxDelay.count());
  while (backoff < max && retries > 0) {
    backoff *= Factor;
    --retries;
  }
  if (backoff > max) backoff = max;
  backoff *= 1 + Jitter * (DefaultFloat64() * 2 - 1);
  if (backoff < 0) return Duration::zero();
  return Duration(static_cast<Duration::rep>(backoff));
}

}  // namespace trevalon::backoff
