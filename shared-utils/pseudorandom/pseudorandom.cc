#include "shared-utils/pseudorandom/pseudorandom.h"

#include <random>
#include <utility>

#include "utils/startup/startup.h"

namespace trevalon::pseudorandom {

namespace {

// The generator's 64-bit words as a byte stream, low byte first; bytes left over from one read
// are handed out by the next, so the stream does not depend on how reads are sized.
class GeneratorReader final : public random::Reader {
 public:
  explicit GeneratorReader(std::int64_t seed) : generator_(static_cast<std::uint64_t>(seed)) {}

  Error Read(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) {
      if (left_ == 0) {
        word_ = generator_();
        left_ = 8;
      }
      b = static_cast<std::uint8_t>(word_ & 0xFF);
      word_ >>= 8;
      --left_;
    }
    return Error();
  }

 private:
  std::mt19937_64 generator_;
  std::uint64_t word_ = 0;
  int left_ = 0;
};

}  // namespace

VKLRandom::VKLRandom(std::unique_ptr<random::Interface> inner) : inner_(std::move(inner)) {}

std::vector<std::uint8_t> VKLRandom::Bytes(std::size_t n) {
  std::lock_guard lock(mu_);
  return inner_->Bytes(n);
}

void VKLRandom::FillBytes(std::span<std::uint8_t> buffer) {
  std::lock_guard lock(mu_);
  inner_->FillBytes(buffer);
}

std::int64_t VKLRandom::Intn(std::int64_t n) {
  std::lock_guard lock(mu_);
  return inner_->Intn(n);
}

std::string VKLRandom::String(std::size_t n) {
  std::lock_guard lock(mu_);
  return inner_->String(n);
}

std::unique_ptr<random::Interface> New(std::int64_t seed) {
  return std::make_unique<VKLRandom>(
      std::make_unique<random::VKLRandom>(std::make_unique<GeneratorReader>(seed)));
}

void Init() {
  static Startup startup;
  startup.Run("shared-utils/pseudorandom", [] {});
}

}  // namespace trevalon::pseudorandom
