// A message for call-layer tests whose encoding is its bytes as they are, with the message
// contract of the API messages (Marshal, Unmarshal that merges, Reset, kTypeName).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::testkit::grpcserver {

struct RawMessage {
  static constexpr std::string_view kTypeName = "test.RawMessage";
  std::vector<std::uint8_t> data;
  // When set, Unmarshal fails with this text.
  std::string fail_with;

  RawMessage() = default;
  explicit RawMessage(std::string_view text) : data(text.begin(), text.end()) {}

  Result<std::vector<std::uint8_t>> Marshal() const {
    if (!fail_with.empty()) return Error::New(fail_with);
    return data;
  }
  Error Unmarshal(std::span<const std::uint8_t> in) {
    if (!fail_with.empty()) return Error::New(fail_with);
    data.insert(data.end(), in.begin(), in.end());
    return Error();
  }
  void Reset() { data.clear(); }
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

}  // namespace trevalon::testkit::grpcserver
