#include "shared-utils/tlsconfig/cert_outline.h"

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace trevalon::tlsconfig {
namespace {

// DER tags of the outline.
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kUtf8String = 0x0c;
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kVersion = 0xa0;  // [0], explicit

// The string types whose values OpenSSL turns into UTF-8 and folds (spaces and case) before it
// hashes a name; for ASCII text the turn into UTF-8 leaves the bytes as they are. (BMPString and
// UniversalString are folded too, but their ASCII is not one byte a character.)
constexpr bool FoldedStringTag(unsigned char tag) {
  return tag == kUtf8String || tag == 0x13 /* PrintableString */ || tag == 0x14 /* T61String */ ||
         tag == 0x16 /* IA5String */ || tag == 0x1a /* VisibleString */;
}

// The content of the element at the front of `in`, of definite length, if its tag is `tag`;
// moves `in` past the element.
std::optional<std::string_view> Take(std::string_view& in, unsigned char tag) {
  if (in.size() < 2 || static_cast<unsigned char>(in[0]) != tag) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t header = 2;
  if ((length & 0x80) != 0) {
    const std::size_t octets = length & 0x7f;
    // Indefinite lengths, and lengths past what a certificate can hold, are not an outline's.
    if (octets == 0 || octets > 4 || in.size() < 2 + octets) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) {
      length = length << 8 | static_cast<unsigned char>(in[2 + i]);
    }
    header += octets;
  }
  if (in.size() - header < length) return std::nullopt;
  const std::string_view content = in.substr(header, length);
  in.remove_prefix(header + length);
  return content;
}

// Whether OpenSSL reads these bytes as an object identifier: some, the last ending a
// sub-identifier, none starting with a padding byte.
bool ValidObjectId(std::string_view id) {
  if (id.empty() || (static_cast<unsigned char>(id.back()) & 0x80) != 0) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool starts = i == 0 || (static_cast<unsigned char>(id[i - 1]) & 0x80) == 0;
    if (starts && static_cast<unsigned char>(id[i]) == 0x80) return false;
  }
  return true;
}

void AppendElement(std::string& out, unsigned char tag, std::string_view content) {
  out.push_back(static_cast<char>(tag));
  std::size_t length = content.size();
  if (length < 0x80) {
    out.push_back(static_cast<char>(length));
  } else {
    char octets[sizeof(std::size_t)];
    std::size_t count = 0;
    for (; length != 0; length >>= 8) octets[count++] = static_cast<char>(length & 0xff);
    out.push_back(static_cast<char>(0x80 | count));
    while (count != 0) out.push_back(octets[--count]);
  }
  out.append(content);
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0x80) != 0) return false;
  }
  return true;
}

// Whether `text` is UTF-8 as RFC 3629 has it (shortest forms, no surrogates, nothing past
// U+10FFFF), which OpenSSL's turn into UTF-8 leaves as it is.
bool WellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t more = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) <= more || p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i <= more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
    }
    p += more + 1;
  }
  return true;
}

// What OpenSSL's folding makes of text: no white space at either end, each run of it inside one
// blank, upper-case ASCII letters lower-case; bytes other than ASCII stay as they are.
std::string FoldedText(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (space(c)) {
      out.push_back(' ');
      while (space(text[i + 1])) ++i;  // the text ends with no white space
    } else {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  return out;
}

// The canonical form of a plain name, which OpenSSL hashes: each part as a SET of its one
// attribute, its value folded into a UTF8String, one after the other without the name's SEQUENCE.
std::optional<std::string> CanonicalName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string out;
  while (!name.empty()) {
    std::optional<std::string_view> part = Take(name, kSet);
    if (!part) return std::nullopt;
    std::optional<std::string_view> attribute = Take(*part, kSequence);
    if (!attribute || !part->empty()) return std::nullopt;
    const std::optional<std::string_view> type = Take(*attribute, kObjectId);
    if (!type || !ValidObjectId(*type) || attribute->empty()) return std::nullopt;
    const auto tag = static_cast<unsigned char>(attribute->front());
    if (!FoldedStringTag(tag)) return std::nullopt;
    const std::optional<std::string_view> value = Take(*attribute, tag);
    if (!value || !attribute->empty()) return std::nullopt;
    if (!(tag == kUtf8String ? WellFormedUtf8(*value) : Ascii(*value))) return std::nullopt;
    std::string entry;
    AppendElement(entry, kObjectId, *type);
    AppendElement(entry, kUtf8String, FoldedText(*value));
    std::string set;
    AppendElement(set, kSequence, entry);
    AppendElement(out, kSet, set);
  }
  return out;
}

// SHA-1, fetched once for the process; null where OpenSSL offers none.
const EVP_MD* Sha1() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

}  // namespace

std::optional<unsigned long> OutlineSubjectHash(std::string_view der) {
  std::optional<std::string_view> certificate = Take(der, kSequence);
  if (!certificate || !der.empty()) return std::nullopt;
  std::optional<std::string_view> signed_part = Take(*certificate, kSequence);
  if (!signed_part || !Take(*certificate, kSequence) || !Take(*certificate, kBitString) ||
      !certificate->empty()) {
    return std::nullopt;
  }
  if (!signed_part->empty() && static_cast<unsigned char>(signed_part->front()) == kVersion &&
      !Take(*signed_part, kVersion)) {
    return std::nullopt;
  }
  std::optional<std::string_view> subject;
  if (!Take(*signed_part, kInteger) || !Take(*signed_part, kSequence) ||   // serial, algorithm
      !Take(*signed_part, kSequence) || !Take(*signed_part, kSequence) ||  // issuer, validity
      !(subject = Take(*signed_part, kSequence)) || !Take(*signed_part, kSequence)) {  // key
    return std::nullopt;
  }
  const std::optional<std::string> canonical = CanonicalName(*subject);
  const EVP_MD* sha1 = Sha1();
  if (!canonical || sha1 == nullptr) return std::nullopt;
  unsigned char md[EVP_MAX_MD_SIZE];
  if (EVP_Digest(canonical->data(), canonical->size(), md, nullptr, sha1, nullptr) != 1) {
    return std::nullopt;
  }
  // As OpenSSL takes it: the digest's first four bytes, the first the lowest.
  return static_cast<unsigned long>(md[0]) | static_cast<unsigned long>(md[1]) << 8 |
         static_cast<unsigned long>(md[2]) << 16 | static_cast<unsigned long>(md[3]) << 24;
}

}  // namespace trevalon::tlsconfig
