/*
 * Builds error values and reads them back. An Error is a handle on a Rep; one without a Rep means
 * no error, and its accessors then answer with empty defaults instead of failing. The factory
 * functions each fill a new Rep, and Wrap links it to an earlier error, which makes the chain that
 * Cause and RootCause follow. Panic ends the process and is also what the Result helpers at the
 * end call on misuse.
 */
#include "utils/errors/error.h"

#include <cstdio>
#include <cstdlib>

namespace trevalon {

// What an Error holds. Each factory sets the text and just the members that belong to its form;
// the rest keep their defaults, so `kind` is kNone and `where` and `status` are empty unless set.
struct Error::Rep {
  std::string text;
  Error cause;
  ErrorKind kind = ErrorKind::kNone;
  std::string field1;
  std::string field2;
  std::optional<SourceLocation> where;
  std::optional<GrpcStatus> status;
};

namespace {
// The accessors return references, so the empty default has to be an object that outlives the
// call.
const std::string& EmptyText() {
  static const std::string kEmpty;
  return kEmpty;
}
const Error& NoError() {
  static const Error kNone;
  return kNone;
}
}  // namespace

Error Error::New(std::string text, SourceLocation where) {
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(text);
  rep->where = where;
  return Error(std::move(rep));
}

Error Error::Plain(std::string text) {
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(text);
  return Error(std::move(rep));
}

// Wrapping no error gives no error, so a result can be wrapped without testing it first. The
// message "open" around "EOF" gives "open: EOF", 4 + 2 + 3 characters. Kind, fields and status are
// not copied to the new error; they are found on the cause.
Error Error::Wrap(Error cause, std::string_view message, SourceLocation where) {
  if (!cause) return Error();
  auto rep = std::make_shared<Rep>();
  rep->text.reserve(message.size() + 2 + cause.Text().size());
  rep->text.append(message).append(": ").append(cause.Text());
  // Moved only now, because the lines above still read the text of `cause`.
  rep->cause = std::move(cause);
  rep->where = where;
  return Error(std::move(rep));
}

// Records no source location, unlike New and Wrap.
Error Error::OfKind(ErrorKind kind, std::string text, std::string field1, std::string field2) {
  auto rep = std::make_shared<Rep>();
  rep->text = std::move(text);
  rep->kind = kind;
  rep->field1 = std::move(field1);
  rep->field2 = std::move(field2);
  return Error(std::move(rep));
}

Error Error::FromStatus(GrpcCode code, std::string message) {
  auto rep = std::make_shared<Rep>();
  // kNotFound with "no app" gives "rpc error: code = NotFound desc = no app". The text is built
  // before the next line moves `message` away.
  rep->text = "rpc error: code = " + GrpcCodeName(code) + " desc = " + message;
  rep->status = GrpcStatus{.code = code, .message = std::move(message)};
  return Error(std::move(rep));
}

const std::string& Error::Text() const noexcept { return rep_ ? rep_->text : EmptyText(); }
const Error& Error::Cause() const noexcept { return rep_ ? rep_->cause : NoError(); }

// Follows the causes to the innermost error; an error without a cause is its own root. The
// reference points into the chain, so it must not be used after the errors holding that chain are
// gone.
const Error& Error::RootCause() const noexcept {
  const Error* e = this;
  while (e->rep_ && e->rep_->cause) e = &e->rep_->cause;
  return *e;
}

ErrorKind Error::Kind() const noexcept { return rep_ ? rep_->kind : ErrorKind::kNone; }
const std::string& Error::Field1() const noexcept { return rep_ ? rep_->field1 : EmptyText(); }
const std::string& Error::Field2() const noexcept { return rep_ ? rep_->field2 : EmptyText(); }

const std::optional<SourceLocation>& Error::Where() const noexcept {
  static const std::optional<SourceLocation> kNowhere;
  return rep_ ? rep_->where : kNowhere;
}

const std::optional<GrpcStatus>& Error::Status() const noexcept {
  static const std::optional<GrpcStatus> kNoStatus;
  return rep_ ? rep_->status : kNoStatus;
}

// Both are the platform's own values, not errors of this system's making: they record no place,
// so a logger attaches only their text.
const Error& ErrEOF() {
  static const Error kEOF = Error::Plain("EOF");
  return kEOF;
}

const Error& ErrUnexpectedEOF() {
  static const Error kUnexpectedEOF = Error::Plain("unexpected EOF");
  return kUnexpectedEOF;
}

// The switch has no default: a number outside the listed codes, which a cast can produce, falls
// through to the last line, where 42 gives "Code(42)".
std::string GrpcCodeName(GrpcCode code) {
  switch (code) {
    case GrpcCode::kOK:
      return "OK";
    case GrpcCode::kCanceled:
      return "Canceled";
    case GrpcCode::kUnknown:
      return "Unknown";
    case GrpcCode::kInvalidArgument:
      return "InvalidArgument";
    case GrpcCode::kDeadlineExceeded:
      return "DeadlineExceeded";
    case GrpcCode::kNotFound:
      return "NotFound";
    case GrpcCode::kAlreadyExists:
      return "AlreadyExists";
    case GrpcCode::kPermissionDenied:
      return "PermissionDenied";
    case GrpcCode::kResourceExhausted:
      return "ResourceExhausted";
    case GrpcCode::kFailedPrecondition:
      return "FailedPrecondition";
    case GrpcCode::kAborted:
      return "Aborted";
    case GrpcCode::kOutOfRange:
      return "OutOfRange";
    case GrpcCode::kUnimplemented:
      return "Unimplemented";
    case GrpcCode::kInternal:
      return "Internal";
    case GrpcCode::kUnavailable:
      return "Unavailable";
    case GrpcCode::kDataLoss:
      return "DataLoss";
    case GrpcCode::kUnauthenticated:
      return "Unauthenticated";
  }
  return "Code(" + std::to_string(static_cast<std::int32_t>(code)) + ")";
}

void Panic(std::string_view message) {
  // A string_view need not end in a zero byte, so the length is passed along with the pointer.
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // abort runs no destructors or exit handlers, so the message is flushed before it.
  std::abort();
}

namespace internal {

void PanicNoError() { Panic("a Result was made from no error"); }

// The text of the error goes into the message, so the output shows why there was no value.
void PanicNoValue(const Error& error) { Panic("the value of a failed Result: " + error.Text()); }

}  // namespace internal

}  // namespace trevalon
