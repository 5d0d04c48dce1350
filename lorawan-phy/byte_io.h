// The codec's byte layer: a reader cursor whose bounds are checked here and nowhere else, and a
// writer into a buffer that the caller has sized. Identifiers are kept most significant byte first;
// on the air they stand least significant byte first, so both sides reverse them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "utils/errors/error.h"

namespace trevalon::phy::internal {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Remaining() const { return data_.size(); }

  // Moves the next `n` bytes into `out`; false, with nothing consumed, when fewer remain.
  [[nodiscard]] bool Take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (n > data_.size()) return false;
    out = data_.first(n);
    data_ = data_.subspan(n);
    return true;
  }
  // Like Take, into the bytes of `id` in reverse order.
  template <class Id>
  [[nodiscard]] bool TakeReversed(Id& id) {
    std::span<const std::uint8_t> bytes;
    if (!Take(Id::kLength, bytes)) return false;
    for (std::size_t i = 0; i < Id::kLength; ++i) id[i] = bytes[Id::kLength - 1 - i];
    return true;
  }
  [[nodiscard]] bool TakeByte(std::uint8_t& out) {
    if (data_.empty()) return false;
    out = data_[0];
    data_ = data_.subspan(1);
    return true;
  }
  // A little-endian unsigned number of `n` bytes (at most 4).
  [[nodiscard]] bool TakeLittleEndian(std::size_t n, std::uint32_t& out) {
    std::span<const std::uint8_t> bytes;
    if (!Take(n, bytes)) return false;
    out = 0;
    for (std::size_t i = n; i > 0; --i) out = out << 8 | bytes[i - 1];
    return true;
  }
  std::span<const std::uint8_t> TakeRest() {
    const auto rest = data_;
    data_ = {};
    return rest;
  }

 private:
  std::span<const std::uint8_t> data_;
};

// Writing past the buffer is a programming error: every writer measures its size first.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

  std::size_t Written() const { return pos_; }

  void Byte(std::uint8_t b) { Room(1)[0] = b; }
  void Bytes(std::span<const std::uint8_t> bytes) {
    auto dst = Room(bytes.size());
    if (!bytes.empty()) std::memcpy(dst.data(), bytes.data(), bytes.size());
  }
  template <class Id>
  void Reversed(const Id& id) {
    auto dst = Room(Id::kLength);
    for (std::size_t i = 0; i < Id::kLength; ++i) dst[i] = id[Id::kLength - 1 - i];
  }
  // The low `n` bytes of `value`, least significant first.
  void LittleEndian(std::uint32_t value, std::size_t n) {
    auto dst = Room(n);
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }

 private:
  std::span<std::uint8_t> Room(std::size_t n) {
    if (n > out_.size() - pos_) Panic("lorawan-phy: write past the measured size");
    auto dst = out_.subspan(pos_, n);
    pos_ += n;
    return dst;
  }

  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

}  // namespace trevalon::phy::internal
