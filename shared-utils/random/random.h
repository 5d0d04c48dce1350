// Random sources: the interface every source offers, VKLRandom (a source over a byte reader) and
// the process-wide secure source over the system's cryptographic random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::random {

class Interface {
 public:
  virtual ~Interface() = default;
  // n new random bytes.
  virtual std::vector<std::uint8_t> Bytes(std::size_t n) = 0;
  // Fills the whole buffer with random bytes.
  virtual void FillBytes(std::span<std::uint8_t> buffer) = 0;
  // A uniformly distributed integer in [0, n); n must be at least 1.
  virtual std::int64_t Intn(std::int64_t n) = 0;
  // floor(6n/8) random bytes in unpadded base64url: n characters, n - 1 when n % 4 == 1.
  virtual std::string String(std::size_t n) = 0;
};

// A source of bytes that fills a whole buffer in one read, or fails.
class Reader {
 public:
  virtual ~Reader() = default;
  [[nodiscard]] virtual Error Read(std::span<std::uint8_t> buffer) = 0;
};

// The system's cryptographic random bytes (OpenSSL RAND_bytes); safe to read from any thread.
class SecureReader final : public Reader {
 public:
  Error Read(std::span<std::uint8_t> buffer) override;
};

// A random source drawing every operation from its reader. A failed read stops the process with
// "random.Bytes: %s" and the reader's error text. Not locked: its reader decides thread safety.
class VKLRandom final : public Interface {
 public:
  explicit VKLRandom(std::unique_ptr<Reader> source);

  std::vector<std::uint8_t> Bytes(std::size_t n) override;
  void FillBytes(std::span<std::uint8_t> buffer) override;
  // Rejection sampling over as many big-endian bytes as the bit length of n - 1 needs, the unneeded
  // high bits of the first byte cleared; reads nothing for n = 1.
  std::int64_t Intn(std::int64_t n) override;
  std::string String(std::size_t n) override;

 private:
  std::unique_ptr<Reader> source_;
};

// A new secure source: a VKLRandom over SecureReader.
std::unique_ptr<Interface> New();

// Fills the buffer from the process-wide secure source.
void FillBytes(std::span<std::uint8_t> buffer);

// The package start-up: makes the process-wide secure source.
void Init();

}  // namespace trevalon::random
