// Outgoing call metadata: an ordered multimap of lower-case keys to text values, sent as request
// headers one per value, and the check that keeps pairs grpc would refuse from reaching it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::context {

class Metadata {
 public:
  using Pair = std::pair<std::string, std::string>;

  Metadata() = default;
  // Pairs in the order given; keys are lower-cased.
  Metadata(std::initializer_list<Pair> pairs);
  explicit Metadata(std::vector<Pair> pairs);

  // Adds one value for `key` (lower-cased) behind the values already held.
  void Append(std::string_view key, std::string value);

  // The values of `key` in order; empty when it has none.
  std::vector<std::string> Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  // The distinct keys in the order of their first pair.
  std::vector<std::string> Keys() const;

  // Every pair in order: per key, its values in order.
  const std::vector<Pair>& Pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }
  std::size_t size() const { return pairs_.size(); }

  // A new multimap holding, for every key, first the values of `front`, then those of `back`.
  static Metadata Join(const Metadata& front, const Metadata& back);

  // Whether every pair passes ValidatePair; kept as pairs are added, so that a call that sends
  // metadata made once does not check it again.
  bool Valid() const { return valid_; }

  friend bool operator==(const Metadata&, const Metadata&) = default;

 private:
  std::vector<Pair> pairs_;
  bool valid_ = true;
};

// Checks one outgoing pair: the key must be non-empty and made of [0-9a-z-_.]; the value of a key
// not ending in "-bin" must be printable ASCII. Fails with an Internal status error naming the key.
[[nodiscard]] Error ValidatePair(std::string_view key, std::string_view value);
// The first failing pair's error, or no error (at once for metadata that is Valid).
[[nodiscard]] Error ValidateMetadata(const Metadata& md);

}  // namespace trevalon::context
