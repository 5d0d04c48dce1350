/*
 * Implements prefix arithmetic on four-byte device addresses and the text and binary forms of a
 * prefix. WithPrefix does the bit work; Mask is built on it, and HasPrefix on Mask. Both readers
 * of a prefix, UnmarshalBinary and ParseDevAddrPrefix, mask the address to its length before
 * handing it over, so prefixes that differ only in bits past the length read as equal.
 */
#include "core/dev_addr.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/fixed_bytes_impl.h"
#include "core/hex.h"

namespace trevalon::core {

template class FixedBytes<DevAddr, DevAddr, 4>;

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The text form takes every length that the one length byte of the binary form holds, so that a
// prefix read from the wire reads back from its text; a longer one could not round-trip.
constexpr std::int64_t kMaxPrefixLength = 255;

Error InvalidPrefix() { return Error::New("Invalid Prefix"); }

}  // namespace

DevAddr DevAddr::WithPrefix(const DevAddrPrefix& prefix) const {
  // A negative length, read as unsigned, is a very large one: the prefix's address whole.
  auto remaining = static_cast<std::uint64_t>(prefix.Length);
  DevAddr result;
  // Takes whole bytes from the prefix while eight or more bits remain, then splits one byte, then
  // copies this address. With prefix 26012345/12 on FFFFFFFF, byte 0 is 26, byte 1 mixes 0 from
  // the prefix with F from the address, and the result is 260FFFFF.
  for (std::size_t i = 0; i < kLength; ++i) {
    if (remaining >= 8) {
      result[i] = prefix.DevAddr[i];
      remaining -= 8;
      continue;
    }
    // Here remaining is below 8, so the shift is in range. Once it is 0, keep is 0xFF and the byte
    // comes wholly from this address.
    const auto keep = static_cast<std::uint8_t>(0xFF >> remaining);
    result[i] = static_cast<std::uint8_t>((prefix.DevAddr[i] & ~keep) | ((*this)[i] & keep));
    remaining = 0;
  }
  return result;
}

DevAddr DevAddr::Mask(std::int64_t bits) const {
  // The zero address supplies the bits past the prefix, which clears them: 26012345 masked to 12
  // bits is 26000000.
  return DevAddr().WithPrefix(DevAddrPrefix{*this, bits});
}

bool DevAddr::HasPrefix(const DevAddrPrefix& prefix) const {
  // Both sides are masked because a prefix filled in by hand may have bits set past its length.
  // Length 0 matches every address, and 32 or more demands equality.
  return Mask(prefix.Length) == prefix.DevAddr.Mask(prefix.Length);
}

Result<DevAddr> ParseDevAddr(std::string_view text) {
  DevAddr addr;
  TREVALON_RETURN_IF_ERROR(addr.UnmarshalText(text));
  return addr;
}

std::string DevAddrPrefix::String() const {
  return fmt::format("{}/{}", UpperHex(DevAddr.array()), Length);
}

std::string DevAddrPrefix::MarshalText() const { return String(); }

Error DevAddrPrefix::UnmarshalText(std::string_view text) {
  TREVALON_ASSIGN_OR_RETURN(auto parsed, ParseDevAddrPrefix(text));
  *this = parsed;
  return Error();
}

std::vector<std::uint8_t> DevAddrPrefix::Bytes() const {
  std::vector<std::uint8_t> bytes(kLength);
  // The length goes first, in one byte, and the address follows unmasked.
  bytes[0] = static_cast<std::uint8_t>(Length & 0xFF);
  std::copy(DevAddr.array().begin(), DevAddr.array().end(), bytes.begin() + 1);
  return bytes;
}

std::vector<std::uint8_t> DevAddrPrefix::MarshalBinary() const { return Bytes(); }

Result<std::vector<std::uint8_t>> DevAddrPrefix::Marshal() const { return Bytes(); }

Result<std::size_t> DevAddrPrefix::MarshalTo(std::span<std::uint8_t> out) const {
  if (out.size() < kLength) return Error::New("vkl/core: Buffer too small for DevAddrPrefix");
  const auto bytes = Bytes();
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return kLength;
}

Error DevAddrPrefix::UnmarshalBinary(std::span<const std::uint8_t> data) {
  // Checked before any field is touched, so a wrong size leaves the old prefix as it was;
  // Unmarshal, which resets first, leaves a zero one.
  if (data.size() != kLength) return Error::New("vkl/core: Invalid length for DevAddrPrefix");
  Length = data[0];
  // Inside this struct the plain name DevAddr means the member, so the type needs its namespace.
  core::DevAddr addr;
  std::copy(data.begin() + 1, data.end(), addr.data());
  DevAddr = addr.Mask(Length);
  return Error();
}

Error DevAddrPrefix::Unmarshal(std::span<const std::uint8_t> data) {
  *this = DevAddrPrefix();
  return UnmarshalBinary(data);
}

Result<DevAddrPrefix> ParseDevAddrPrefix(std::string_view text) {
  constexpr std::size_t kDigits = 2 * DevAddr::kLength;
  // The leftmost place where eight hex digits, a slash and a decimal digit follow one another.
  for (std::size_t start = 0; start + kDigits + 2 <= text.size(); ++start) {
    // Extra hex digits in front are skipped over: "00026012345/8" matches from its fourth
    // character.
    const std::string_view hex = text.substr(start, kDigits);
    if (!std::all_of(hex.begin(), hex.end(), IsHexDigit) || text[start + kDigits] != '/' ||
        !IsDecimalDigit(text[start + kDigits + 1])) {
      continue;
    }
    std::int64_t length = 0;
    for (std::size_t i = start + kDigits + 1; i < text.size() && IsDecimalDigit(text[i]); ++i) {
      length = length * 10 + (text[i] - '0');
      // Testing after each digit keeps a long run of digits from overflowing. "26012345/300" fails
      // at its third digit, and the search does not go on to a later candidate.
      if (length > kMaxPrefixLength) return InvalidPrefix();
    }
    core::DevAddr addr;
    TREVALON_RETURN_IF_ERROR(
        ParseHEXInto(hex, std::span<std::uint8_t>(addr.data(), DevAddr::kLength)));
    // "26012345/8" therefore comes back as 26000000/8.
    return DevAddrPrefix{addr.Mask(length), length};
  }
  return InvalidPrefix();
}

}  // namespace trevalon::core
