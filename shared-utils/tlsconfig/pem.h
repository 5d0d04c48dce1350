// PEM text, read block by block: "-----BEGIN TYPE-----", optional "Key: value" header lines, base64
// content, "-----END TYPE-----". Anything between blocks, and blocks that are not well formed, are
// passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevalon::tlsconfig {

struct PemBlock {
  std::string type;                                          // "CERTIFICATE", ...
  std::vector<std::pair<std::string, std::string>> headers;  // in the order of the text
  std::string bytes;                                         // the decoded content
};

// Returns the first well-formed block of `text` and moves `text` past it; at the end of the usable
// input returns nothing and leaves `text` empty.
std::optional<PemBlock> NextPemBlock(std::string_view& text);

// The PEM text of one block without headers, its content in lines of 64 base64 characters.
std::string EncodePem(std::string_view type, std::string_view bytes);

}  // namespace trevalon::tlsconfig
