/*
 * Builds integers, texts and byte strings from a byte reader, with OpenSSL as the reader for
 * secure sources. Every operation of VKLRandom ends in FillBytes, the one place where a read error
 * is turned into a panic. The process-wide source is published through an atomic pointer, either
 * by Init at start-up or by the first call that finds it null.
 */
#include "shared-utils/random/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <utility>

#include "utils/startup/startup.h"

namespace trevalon::random {

namespace {

std::atomic<Interface*> global{nullptr};

Interface& Global() {
  // The acquire load pairs with the release store in Init, so a thread that sees the pointer also
  // sees the finished object behind it.
  Interface* source = global.load(std::memory_order_acquire);
  if (source == nullptr) {
    Init();
    source = global.load(std::memory_order_acquire);
  }
  return *source;
}

// Unpadded base64url (RFC 4648, the URL- and file-name-safe alphabet).
std::string Base64URL(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // This is 4n/3 rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give 4.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
    text.push_back(kAlphabet[group >> 18 & 0x3F]);
    text.push_back(kAlphabet[group >> 12 & 0x3F]);
    text.push_back(kAlphabet[group >> 6 & 0x3F]);
    text.push_back(kAlphabet[group & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over gives two characters and two give three. The bits that no byte supplies are
  // zero.
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text.push_back(kAlphabet[group >> 18 & 0x3F]);
    text.push_back(kAlphabet[group >> 12 & 0x3F]);
    if (rest == 2) text.push_back(kAlphabet[group >> 6 & 0x3F]);
  }
  return text;
}

}  // namespace

Error SecureReader::Read(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    // RAND_bytes takes its length as an int, so a larger buffer is filled in several calls.
    const std::size_t chunk = std::min<std::size_t>(buffer.size(), INT_MAX);
    if (RAND_bytes(buffer.data(), static_cast<int>(chunk)) != 1) {
      const unsigned long code = ERR_get_error();
      // Zero means that OpenSSL's error queue is empty and there is no text to fetch.
      if (code == 0) return Error::New("RAND_bytes failed");
      char text[256];
      ERR_error_string_n(code, text, sizeof text);
      return Error::New(text);
    }
    buffer = buffer.subspan(chunk);
  }
  return Error();
}

VKLRandom::VKLRandom(std::unique_ptr<Reader> source) : source_(std::move(source)) {}

void VKLRandom::FillBytes(std::span<std::uint8_t> buffer) {
  if (auto err = source_->Read(buffer); err) Panic("random.Bytes: " + err.Text());
}

std::vector<std::uint8_t> VKLRandom::Bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  FillBytes(bytes);
  return bytes;
}

std::int64_t VKLRandom::Intn(std::int64_t n) {
  // Must come before the subtraction: with n = 0, bound - 1 would wrap round to the largest 64-bit
  // value.
  if (n < 1) Panic("random.Intn: n must be at least 1");
  const auto bound = static_cast<std::uint64_t>(n);
  const auto max = bound - 1;
  const auto bit_length = static_cast<int>(std::bit_width(max));
  if (bit_length == 0) return 0;
  // For n = 300 the largest result, 299, needs 9 bits: 2 bytes, of which the first keeps 1 bit
  // (mask 0x01). An int64 bound needs at most 63 bits, so 8 bytes are enough.
  const auto byte_count = static_cast<std::size_t>((bit_length + 7) / 8);
  const int top_bits = bit_length % 8 == 0 ? 8 : bit_length % 8;
  const auto top_mask = static_cast<std::uint8_t>((1u << top_bits) - 1);
  std::uint8_t bytes[8];
  const std::span<std::uint8_t> draw(bytes, byte_count);
  // A value at or above the bound is drawn again, because reducing it by a remainder would favour
  // small results. The mask leaves fewer than twice as many values as the bound, so each try
  // succeeds more than half the time.
  for (;;) {
    FillBytes(draw);
    draw[0] &= top_mask;
    std::uint64_t value = 0;
    for (std::uint8_t b : draw) value = value << 8 | b;
    if (value < bound) return static_cast<std::int64_t>(value);
  }
}

// Each character carries 6 bits, so n = 16 takes 12 bytes, while n = 5 takes 30 / 8 = 3 bytes and
// gives 4 characters.
std::string VKLRandom::String(std::size_t n) { return Base64URL(Bytes(6 * n / 8)); }

std::unique_ptr<Interface> New() {
  return std::make_unique<VKLRandom>(std::make_unique<SecureReader>());
}

void FillBytes(std::span<std::uint8_t> buffer) { Global().FillBytes(buffer); }

void Init() {
  static Startup startup;
  // The instance lives until the process ends: any thread may draw from it at any time.
  startup.Run("shared-utils/random",
              [] { global.store(New().release(), std::memory_order_release); });
}

}  // namespace trevalon::random
