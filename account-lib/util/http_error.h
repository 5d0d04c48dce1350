// The error of a request that the account server answered with a failure status: the status code
// and the server's message, which is also the JSON form of a failure body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json_fields.h"
#include "utils/errors/error.h"

namespace trevalon::account::util {

struct HTTPError {
  static constexpr std::string_view kRecord = "HTTPError";
  static std::span<const core::json::Field<HTTPError>> JSONFields();

  std::int64_t Code = 0;  // "code"
  std::string Message;    // "error"

  // The error value: its text is Message alone, cut as core::format::PeerText cuts it.
  Error ToError() const;
};

// An error whose text holds a peer's text: the same error when its text has at most
// core::format::kMaxPeerText bytes, otherwise an error of that text cut as core::format::PeerText
// cuts it.
Error WithPeerText(const Error& err);

// The HTTPError that an error is, or that it wraps; nullopt for any other error.
std::optional<HTTPError> AsHTTPError(const Error& err);

}  // namespace trevalon::account::util
