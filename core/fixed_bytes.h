// The shape shared by the hex identifiers and the keys: a fixed number of bytes held by value, with
// a hex text form (empty for all zero), a JSON form (that text in a string, see json_text.h), a raw
// byte form and the protobuf field form (exactly the bytes). Each concrete type derives from
// FixedBytes.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::core {

// Self is the concrete type; it declares kName (its own name) and kLengthName (the name its length
// error gives). Its length error records where it was made, unless Self declares
// kPlainLengthError = true (then it is a plain text, and a logger attaches no "source"). Types of
// one Family (EUI64, AppEUI, DevEUI; the keys) convert into each other explicitly with the bytes
// unchanged. The members are defined in fixed_bytes_impl.h and instantiated once, in the concrete
// type's .cc.
template <class Self, class Family, std::size_t N>
class FixedBytes {
 public:
  static constexpr std::size_t kLength = N;
  static constexpr bool kJSONAsText = true;

  // The zero (empty) value.
  constexpr FixedBytes() noexcept = default;
  constexpr explicit FixedBytes(const std::array<std::uint8_t, N>& bytes) noexcept
      : bytes_(bytes) {}
  template <class Other>
  constexpr explicit FixedBytes(const FixedBytes<Other, Family, N>& other) noexcept
      : bytes_(other.array()) {}

  constexpr std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  constexpr const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }
  constexpr std::uint8_t* data() noexcept { return bytes_.data(); }
  constexpr const std::uint8_t* data() const noexcept { return bytes_.data(); }
  constexpr const std::array<std::uint8_t, N>& array() const noexcept { return bytes_; }

  // "" when all bytes are zero, else 2N upper-case hex digits, byte 0 first.
  std::string String() const;
  std::string GoString() const;
  std::string MarshalText() const;
  // Parses 2N hex digits of either case, or "" for zero; on failure ("Invalid input: %s is not
  // hex") the value stays as it was.
  Error UnmarshalText(std::string_view text);

  // A copy of the N bytes.
  std::vector<std::uint8_t> Bytes() const;
  std::vector<std::uint8_t> MarshalBinary() const;
  // Exactly N bytes, else "vkl/core: Invalid length for <kLengthName>" and the value stays as it
  // was.
  Error UnmarshalBinary(std::span<const std::uint8_t> data);

  // The protobuf field form: exactly the N bytes.
  constexpr std::size_t Size() const noexcept { return N; }
  Result<std::vector<std::uint8_t>> Marshal() const;
  // Writes the N bytes at the start of `out` and returns N; fails without writing when `out` is
  // shorter than N.
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const;
  // Clears the value, then acts as UnmarshalBinary: after a wrong length the value is all zero.
  Error Unmarshal(std::span<const std::uint8_t> data);

  bool Equal(const Self& that) const noexcept { return bytes_ == that.bytes_; }
  bool IsEmpty() const noexcept { return bytes_ == std::array<std::uint8_t, N>{}; }

  friend constexpr bool operator==(const FixedBytes&, const FixedBytes&) noexcept = default;
  // clang-tidy 14 takes the defaulted comparison's own zero for a null pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  friend constexpr auto operator<=>(const FixedBytes&, const FixedBytes&) noexcept = default;

 private:
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace trevalon::core
