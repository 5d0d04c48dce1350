// Definitions of FixedBytes' members; included only by the .cc files that instantiate a type, so
// every other user sees declarations alone.
#pragma once

#include <algorithm>
#include <string>

#include "core/fixed_bytes.h"
#include "core/hex.h"

namespace trevalon::core {

// An empty value gives the empty text, which UnmarshalText reads back as N zero bytes; any other
// gives 2 * N uppercase digits, so 16 digits for N = 8.
template <class Self, class Family, std::size_t N>
std::string FixedBytes<Self, Family, N>::String() const {
  if (IsEmpty()) return std::string();
  return UpperHex(bytes_);
}

template <class Self, class Family, std::size_t N>
std::string FixedBytes<Self, Family, N>::GoString() const {
  return String();
}

template <class Self, class Family, std::size_t N>
std::string FixedBytes<Self, Family, N>::MarshalText() const {
  return String();
}

template <class Self, class Family, std::size_t N>
Error FixedBytes<Self, Family, N>::UnmarshalText(std::string_view text) {
  // Parsing goes into a local array, so bytes_ changes only once the whole text is accepted. Empty
  // text is accepted too and sets every byte to zero.
  std::array<std::uint8_t, N> parsed{};
  TREVALON_RETURN_IF_ERROR(ParseHEXInto(text, parsed));
  bytes_ = parsed;
  return Error();
}

template <class Self, class Family, std::size_t N>
std::vector<std::uint8_t> FixedBytes<Self, Family, N>::Bytes() const {
  return std::vector<std::uint8_t>(bytes_.begin(), bytes_.end());
}

template <class Self, class Family, std::size_t N>
std::vector<std::uint8_t> FixedBytes<Self, Family, N>::MarshalBinary() const {
  return Bytes();
}

template <class Self, class Family, std::size_t N>
Error FixedBytes<Self, Family, N>::UnmarshalBinary(std::span<const std::uint8_t> data) {
  // The length must be checked before the copy, which writes data.size() bytes into an array of N.
  // A mismatch leaves bytes_ as it was.
  if (data.size() != N) {
    std::string text = "vkl/core: Invalid length for ";
    text.append(Self::kLengthName);
    // The nested requires asks both that Self declares the constant and that it is true; a type
    // without it takes the other branch.
    if constexpr (requires { requires Self::kPlainLengthError; }) {
      return Error::Plain(std::move(text));
    } else {
      return Error::New(std::move(text));
    }
  }
  std::copy(data.begin(), data.end(), bytes_.begin());
  return Error();
}

template <class Self, class Family, std::size_t N>
Result<std::vector<std::uint8_t>> FixedBytes<Self, Family, N>::Marshal() const {
  return Bytes();
}

template <class Self, class Family, std::size_t N>
Result<std::size_t> FixedBytes<Self, Family, N>::MarshalTo(std::span<std::uint8_t> out) const {
  // A larger buffer is accepted: the first N bytes are written and the rest stay untouched.
  if (out.size() < N) {
    std::string text = "vkl/core: Buffer too small for ";
    text.append(Self::kName);
    return Error::New(std::move(text));
  }
  std::copy(bytes_.begin(), bytes_.end(), out.begin());
  return N;
}

template <class Self, class Family, std::size_t N>
Error FixedBytes<Self, Family, N>::Unmarshal(std::span<const std::uint8_t> data) {
  // Clearing first means a wrong length leaves zeros here, not the previous value.
  bytes_ = {};
  return UnmarshalBinary(data);
}

}  // namespace trevalon::core
