#include "account-lib/util/http_error.h"

#include <fmt/format.h>

#include <charconv>

namespace trevalon::util {
namespace {

// An HTTPError travels as an error of no kind whose first field marks it and whose second field
// holds the code in decimal, so callers can recover it through any wrapping.
constexpr std::string_view kMark = "account-lib/util.HTTPError";

constexpr core::json::Field<HTTPError> kFields[] = {
    core::json::F<HTTPError, &HTTPError::Code>("code", "int"),
    core::json::F<HTTPError, &HTTPError::Message>("error", "string"),
};

}  // namespace

std::span<const core::json::Field<HTTPError>> HTTPError::JSONFields() { return kFields; }

std::string PeerText(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  // A byte of the form 10xxxxxx continues a character: the cut goes before its first byte.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return fmt::format("{}... ({} bytes in all)", text.substr(0, cut), text.size());
}

Error WithPeerText(const Error& err) {
  if (err.Text().size() <= kMaxPeerText) return err;
  return Error::New(PeerText(err.Text()));
}

Error HTTPError::ToError() const {
  return Error::OfKind(
      ErrorKind::kNone, PeerText(Message), std::string(kMark), std::to_string(Code));
}

std::optional<HTTPError> AsHTTPError(const Error& err) {
  for (const Error* e = &err; *e; e = &e->Cause()) {
    if (e->Kind() != ErrorKind::kNone || e->Field1() != kMark) continue;
    HTTPError out{.Message = e->Text()};
    const std::string& code = e->Field2();
    std::from_chars(code.data(), code.data() + code.size(), out.Code);
    return out;
  }
  return std::nullopt;
}

}  // namespace trevalon::util
