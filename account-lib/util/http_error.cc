#include "account-lib/util/http_error.h"

#include <charconv>

#include "core/format/format.h"

namespace trevalon::account::util {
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

Error WithPeerText(const Error& err) {
  if (err.Text().size() <= core::format::kMaxPeerText) return err;
  return Error::New(core::format::PeerText(err.Text()));
}

Error HTTPError::ToError() const {
  return Error::OfKind(
      ErrorKind::kNone, core::format::PeerText(Message), std::string(kMark), std::to_string(Code));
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

}  // namespace trevalon::account::util
