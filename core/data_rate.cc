/*
 * Turns a DataRate into its text and back, with every other form built on that pair. The writers
 * all start from String(), which checks nothing, while the readers all end in ParseDataRate, which
 * accepts only the listed factors and bandwidths.
 */
#include "core/data_rate.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>

namespace trevalon::core {

std::string DataRate::String() const {
  return "SF" + std::to_string(SpreadingFactor) + "BW" + std::to_string(Bandwidth);
}

std::vector<std::uint8_t> DataRate::Bytes() const {
  std::string text = String();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

Error DataRate::UnmarshalText(std::string_view text) {
  // Parsing into a separate value first is what keeps the old one intact on failure, since the
  // macro returns before the assignment.
  TREVALON_ASSIGN_OR_RETURN(auto parsed, ParseDataRate(text));
  *this = parsed;
  return Error();
}

Error DataRate::UnmarshalBinary(std::span<const std::uint8_t> data) {
  return UnmarshalText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<std::size_t> DataRate::MarshalTo(std::span<std::uint8_t> out) const {
  std::string text = String();
  if (out.size() < text.size()) return Error::New("vkl/core: Buffer too small for DataRate");
  std::copy(text.begin(), text.end(), out.begin());
  return text.size();
}

Error DataRate::Unmarshal(std::span<const std::uint8_t> data) {
  *this = DataRate();
  return UnmarshalBinary(data);
}

Result<DataRate> ParseDataRate(std::string_view text) {
  static const RE2 kPattern("SF(7|8|9|10|11|12)BW(125|250|500)");
  re2::StringPiece sf;
  re2::StringPiece bw;
  // The match is unanchored, and sf and bw point into the caller's text without copying it.
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), kPattern, &sf, &bw)) {
    return Error::New("vkl/core: Invalid DataRate");
  }
  DataRate rate;
  // The pattern admits only short runs of digits here, so the conversion cannot fail or overflow.
  std::from_chars(sf.data(), sf.data() + sf.size(), rate.SpreadingFactor);
  std::from_chars(bw.data(), bw.data() + bw.size(), rate.Bandwidth);
  return rate;
}

}  // namespace trevalon::core
