// Seeded pseudo-random sources: reproducible from their seed, and safe to share between threads
// because each holds its own lock over every whole operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shared-utils/random/random.h"

namespace trevalon::pseudorandom {

// A random source that forwards each operation to its inner source while holding its mutex.
class VKLRandom final : public random::Interface {
 public:
  explicit VKLRandom(std::unique_ptr<random::Interface> inner);

  std::vector<std::uint8_t> Bytes(std::size_t n) override;
  void FillBytes(std::span<std::uint8_t> buffer) override;
  std::int64_t Intn(std::int64_t n) override;
  std::string String(std::size_t n) override;

 private:
  std::mutex mu_;
  std::unique_ptr<random::Interface> inner_;
};

// A locked source over a std::mt19937_64 byte stream seeded with `seed`: two sources made with the
// same seed give the same bytes, integers and texts.
std::unique_ptr<random::Interface> New(std::int64_t seed);

// The package start-up; it sets nothing of its own.
void Init();

}  // namespace trevalon::pseudorandom
