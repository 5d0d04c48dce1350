/*
 * Stores call metadata as a flat list of pairs in which the values of one key stay adjacent, and
 * checks pairs against the rules for headers. Append is the way in for both constructors: it
 * lower-cases the key, checks the pair and records the outcome in valid_. Join copies pairs
 * already processed that way and combines the two flags. ValidateMetadata uses the flag to skip
 * the scan, and goes through the pairs again only when an error has to be produced.
 */
#include "shared-utils/context/metadata.h"

#include <algorithm>
#include <array>

#include "core/format/format.h"

namespace trevalon::context {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through for the key check to reject.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Quotes a text as "%q" does for the characters a header key may hold, escaping the rest in hex.
std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(ch);
    } else {
      // The two halves of the byte become two hex digits: a line feed, 0x0a, is written as \x0a.
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
  out.push_back('"');
  return out;
}

// The bytes a header key may hold: [0-9a-z-_.].
constexpr std::array<bool, 256> kKeyBytes = [] {
  std::array<bool, 256> legal{};
  for (char c = '0'; c <= '9'; ++c) legal[static_cast<unsigned char>(c)] = true;
  for (char c = 'a'; c <= 'z'; ++c) legal[static_cast<unsigned char>(c)] = true;
  for (char c : {'-', '_', '.'}) legal[static_cast<unsigned char>(c)] = true;
  return legal;
}();

// The cast keeps the index within 0 to 255 where char is signed; a byte such as 0xc3 would
// otherwise give a negative index.
bool LegalKeyChar(char c) { return kKeyBytes[static_cast<unsigned char>(c)]; }

}  // namespace

Metadata::Metadata(std::initializer_list<Pair> pairs) {
  for (const auto& [k, v] : pairs) Append(k, v);
}

Metadata::Metadata(std::vector<Pair> pairs) {
  pairs_.reserve(pairs.size());
  for (auto& pair : pairs) Append(pair.first, std::move(pair.second));
}

void Metadata::Append(std::string_view key, std::string value) {
  std::string k = Lower(key);
  // Once false, valid_ stays false, and the short circuit skips further checks. This must run
  // before k and value are moved from below.
  valid_ = valid_ && !ValidatePair(k, value);
  // Keep the values of one key together, behind its last value.
  auto last =
      std::find_if(pairs_.rbegin(), pairs_.rend(), [&](const Pair& p) { return p.first == k; });
  if (last == pairs_.rend()) {
    pairs_.emplace_back(std::move(k), std::move(value));
  } else {
    // The base() of a reverse iterator points one past the element it refers to, so the insertion
    // lands right behind the key's last value. With key=a, other=x held, adding key=b gives key=a,
    // key=b, other=x.
    pairs_.emplace(last.base(), std::move(k), std::move(value));
  }
}

std::vector<std::string> Metadata::Get(std::string_view key) const {
  std::string k = Lower(key);
  std::vector<std::string> out;
  for (const auto& p : pairs_) {
    if (p.first == k) out.push_back(p.second);
  }
  return out;
}

bool Metadata::Has(std::string_view key) const {
  std::string k = Lower(key);
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.first == k; });
}

std::vector<std::string> Metadata::Keys() const {
  std::vector<std::string> keys;
  for (const auto& p : pairs_) {
    if (std::find(keys.begin(), keys.end(), p.first) == keys.end()) keys.push_back(p.first);
  }
  return keys;
}

Metadata Metadata::Join(const Metadata& front, const Metadata& back) {
  Metadata out;
  // The pairs below are pushed directly, without Append, so the flag has to come from the two
  // inputs. Their keys are already lower-case.
  out.valid_ = front.valid_ && back.valid_;
  out.pairs_.reserve(front.size() + back.size());
  // Keys of `front` first, each followed by the same key's values from `back`; then the keys that
  // only `back` holds.
  for (const auto& key : front.Keys()) {
    for (const auto& p : front.pairs_) {
      if (p.first == key) out.pairs_.push_back(p);
    }
    for (const auto& p : back.pairs_) {
      if (p.first == key) out.pairs_.push_back(p);
    }
  }
  for (const auto& p : back.pairs_) {
    if (!front.Has(p.first)) out.pairs_.push_back(p);
  }
  return out;
}

Error ValidatePair(std::string_view key, std::string_view value) {
  constexpr GrpcCode kInternal = GrpcCode::kInternal;
  if (key.empty()) return Error::FromStatus(kInternal, "there is an empty key in the header");
  if (!std::all_of(key.begin(), key.end(), LegalKeyChar)) {
    return Error::FromStatus(
        kInternal, "header key " + Quote(key) + " contains illegal characters not in [0-9a-z-_.]");
  }
  // Values of "-bin" keys may hold arbitrary bytes, so the value check is skipped. The key itself
  // has already passed the checks above.
  if (key.size() >= 4 && key.substr(key.size() - 4) == "-bin") return Error();
  if (core::format::PrintableASCIIPrefix(value) != value.size()) {
    return Error::FromStatus(
        kInternal,
        "header key " + Quote(key) + " contains value with non-printable ASCII characters");
  }
  return Error();
}

Error ValidateMetadata(const Metadata& md) {
  if (md.Valid()) return Error();
  // Only the flag is stored, not the error, so the pairs are checked again. The error is that of
  // the first bad pair in stored order, which can differ from the order of the Append calls.
  for (const auto& [k, v] : md.Pairs()) {
    TREVALON_RETURN_IF_ERROR(ValidatePair(k, v));
  }
  return Error();
}

}  // namespace trevalon::context
