/*
 * Builds errors of the five kinds, classifies an error by its innermost cause, and rebuilds a kind
 * from a failed gRPC call's status. The conversion first lets through what already is a kind, then
 * picks a constructor by status code and strips from the description the fixed words that this
 * constructor adds again. Those words stand in both the formatting and the trimming code, so the
 * two must change together.
 */
#include "utils/errors/errors.h"

#include <fmt/format.h>

namespace trevalon::errors {

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix, and substr throws when its start lies past the end.
bool HasSuffix(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimSuffix(std::string_view text, std::string_view suffix) {
  return HasSuffix(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  return HasPrefix(text, prefix) ? text.substr(prefix.size()) : text;
}

// The invalid-argument error that a server built from a description "argument not valid: reason";
// a description that does not split into exactly two pieces becomes the reason of "Argument".
Error InvalidArgumentFromDescription(std::string_view description) {
  constexpr std::string_view kSeparator = " not valid: ";
  // With "a not valid: b not valid: c" either separator could be the cut, so the second search
  // makes sure there is only one before splitting.
  const auto first = description.find(kSeparator);
  if (first != std::string_view::npos &&
      description.find(kSeparator, first + kSeparator.size()) == std::string_view::npos) {
    return NewErrInvalidArgument(description.substr(0, first),
                                 description.substr(first + kSeparator.size()));
  }
  return NewErrInvalidArgument("Argument", description);
}

}  // namespace

Error NewErrInvalidArgument(std::string_view argument, std::string_view reason) {
  return Error::OfKind(ErrorKind::kInvalidArgument,
                       fmt::format("{} not valid: {}", argument, reason),
                       std::string(argument),
                       std::string(reason));
}

Error NewErrAlreadyExists(std::string_view entity) {
  return Error::OfKind(
      ErrorKind::kAlreadyExists, fmt::format("{} already exists", entity), std::string(entity));
}

Error NewErrInternal(std::string_view message) {
  return Error::OfKind(
      ErrorKind::kInternal, fmt::format("Internal error: {}", message), std::string(message));
}

Error NewErrNotFound(std::string_view entity) {
  return Error::OfKind(
      ErrorKind::kNotFound, fmt::format("{} not found", entity), std::string(entity));
}

Error NewErrPermissionDenied(std::string_view reason) {
  return Error::OfKind(ErrorKind::kPermissionDenied,
                       fmt::format("permission denied: {}", reason),
                       std::string(reason));
}

ErrType GetErrType(const Error& err) {
  // A wrapper's own kind is kNone, so the root's kind is read instead. The switch has no default,
  // which lets a compiler warn here when a new kind is not handled.
  switch (err.RootCause().Kind()) {
    case ErrorKind::kAlreadyExists:
      return kAlreadyExists;
    case ErrorKind::kInternal:
      return kInternal;
    case ErrorKind::kInvalidArgument:
      return kInvalidArgument;
    case ErrorKind::kNotFound:
      return kNotFound;
    case ErrorKind::kPermissionDenied:
      return kPermissionDenied;
    case ErrorKind::kNone:
      break;
  }
  return kUnknown;
}

Error FromGRPCError(const Error& err) {
  if (!err) return Error();
  // Comes before the status lookup, so that a wrapped kind keeps its wrapper's text and its
  // identity.
  if (GetErrType(err) != kUnknown) return err;

  GrpcCode code = GrpcCode::kUnknown;
  std::string_view description = err.Text();
  if (const auto& status = err.Status(); status) {
    code = status->code;
    description = status->message;
  }

  switch (code) {
    case GrpcCode::kUnknown:
      // Returning the shared error lets a caller's comparison with ErrEOF() succeed; a new error
      // of the same text would fail it.
      if (description == "EOF") return ErrEOF();
      return Error::New(std::string(description));
    case GrpcCode::kInvalidArgument:
      return InvalidArgumentFromDescription(description);
    case GrpcCode::kNotFound:
      // Both "device not found" and "device" end as "device not found", since the constructor puts
      // the suffix back.
      return NewErrNotFound(TrimSuffix(description, " not found"));
    case GrpcCode::kAlreadyExists:
      return NewErrAlreadyExists(TrimSuffix(description, " already exists"));
    case GrpcCode::kPermissionDenied:
      return NewErrPermissionDenied(TrimPrefix(description, "permission denied: "));
    case GrpcCode::kInternal:
      return NewErrInternal(TrimPrefix(description, "Internal error: "));
    // Also takes kOK and numbers without a name. The code's name stays readable in the text, as in
    // "[Unavailable] connection refused".
    default:
      return NewErrInternal(fmt::format("[{}] {}", GrpcCodeName(code), description));
  }
}

// Nothing to set: the named errors (EOF, "unexpected EOF") are made at their first use. So the
// start-up needs no once-guard, and this package stays below the start-up helper, which uses it.
void Init() {}

}  // namespace trevalon::errors
