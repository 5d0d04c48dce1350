// The error value of the system: a text, an optional cause, a kind, where it was made and, for
// errors of a failed gRPC call, the call's status. Errors are compared by identity, so a named
// error made once (EOF, the decoding errors of a message package) is recognised wherever it
// travels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "utils/errors/grpc_code.h"

namespace trevalon {

// Where an error was made: the console logger prints it as the field "source".
struct SourceLocation {
  std::string_view function;
  std::string_view file;
  std::uint32_t line = 0;

  static constexpr SourceLocation Current(const char* function = __builtin_FUNCTION(),
                                          const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE()) {
    return SourceLocation{function, file, line};
  }
};

// The five error kinds; kNone for every other error.
enum class ErrorKind : std::uint8_t {
  kNone,
  kAlreadyExists,
  kInternal,
  kInvalidArgument,
  kNotFound,
  kPermissionDenied,
};

// The status of a failed gRPC call: its code and its description.
struct GrpcStatus {
  GrpcCode code = GrpcCode::kOK;
  std::string message;
};

class [[nodiscard]] Error {
 public:
  // No error.
  Error() noexcept = default;

  // A plain error with the given text, recording where it was made.
  static Error New(std::string text, SourceLocation where = SourceLocation::Current());
  // A plain error with the given text that records no place: for the platform's own error values
  // (end of stream, cancelled context, file errors) which are not made by the system's code.
  static Error Plain(std::string text);
  // An error with the message in front of the cause's text ("message: cause"), keeping the cause;
  // no error when `cause` is none.
  static Error Wrap(Error cause,
                    std::string_view message,
                    SourceLocation where = SourceLocation::Current());
  // An error of one of the five kinds; `fields` are the kind's own texts (entity, argument,
  // reason...).
  static Error OfKind(ErrorKind kind,
                      std::string text,
                      std::string field1,
                      std::string field2 = {});
  // The error of a failed gRPC call, carrying its status; its text is gRPC's own
  // ("rpc error: code = NotFound desc = device not found").
  static Error FromStatus(GrpcCode code, std::string message);

  // True when this holds an error.
  explicit operator bool() const noexcept { return rep_ != nullptr; }
  bool ok() const noexcept { return rep_ == nullptr; }

  // The text; empty when there is no error.
  const std::string& Text() const noexcept;
  // The error this one wraps; no error when it wraps none.
  const Error& Cause() const noexcept;
  // Follows causes to the innermost error; an error without cause is its own root.
  const Error& RootCause() const noexcept;
  // The kind of this error itself (wrappers have kNone).
  ErrorKind Kind() const noexcept;
  // The first and second text of a kind's record ("" otherwise).
  const std::string& Field1() const noexcept;
  const std::string& Field2() const noexcept;
  // Where the error was made, for errors made by New or Wrap.
  const std::optional<SourceLocation>& Where() const noexcept;
  // The gRPC status of an error that a failed call returned.
  const std::optional<GrpcStatus>& Status() const noexcept;

  // Identity: the same error value, not merely the same text.
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.rep_ == b.rep_; }

 private:
  struct Rep;
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

// The end-of-stream error ("EOF"): what a reader returns at the end of its input.
const Error& ErrEOF();
// The end-of-data error ("unexpected EOF"): what a decoder returns for input that ends too early.
const Error& ErrUnexpectedEOF();

// Stops the process for a programming error, printing "panic: " and the message on standard error.
[[noreturn]] void Panic(std::string_view message);

namespace internal {
// The stops of a misused Result, kept out of line so that the checks stay small.
[[noreturn]] void PanicNoError();
[[noreturn]] void PanicNoValue(const Error& error);
}  // namespace internal

// A value or the error that kept it from being made. Made from no error, or asked for the value of
// a failure, it stops the process: both are faults of the calling code.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // NOLINTNEXTLINE(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {
    if (!std::get<1>(v_)) internal::PanicNoError();
  }

  bool ok() const noexcept { return v_.index() == 0; }
  // The error; no error when a value is held.
  const Error& error() const noexcept {
    static const Error kNone;
    const Error* held = std::get_if<1>(&v_);
    return held != nullptr ? *held : kNone;
  }
  T& value() & {
    if (!ok()) internal::PanicNoValue(std::get<1>(v_));
    return std::get<0>(v_);
  }
  const T& value() const& {
    if (!ok()) internal::PanicNoValue(std::get<1>(v_));
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) internal::PanicNoValue(std::get<1>(v_));
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace trevalon

// Returns the error of `expr` (an Error) from the enclosing function, which returns an Error or a
// Result; does nothing when `expr` holds no error. `expr` is evaluated once.
//   TREVALON_RETURN_IF_ERROR(dev.Unmarshal(bytes));
#define TREVALON_RETURN_IF_ERROR(...) \
  TREVALON_RETURN_IF_ERROR_IMPL_(TREVALON_ERROR_CONCAT_(trevalon_error_, __COUNTER__), __VA_ARGS__)

// Evaluates `expr` (a Result) once; returns its error from the enclosing function, which returns
// an Error or a Result, or else moves its value into `decl`: a declaration (`auto eui`,
// `const auto eui`, `EUI64 eui`) or a variable that exists already (`eui`). It expands to several
// statements, so it stands as a statement of its own in a block, never as an unbraced if's body.
//   TREVALON_ASSIGN_OR_RETURN(auto eui, ParseEUI64(text));
#define TREVALON_ASSIGN_OR_RETURN(decl, ...) \
  TREVALON_ASSIGN_OR_RETURN_IMPL_(           \
      TREVALON_ERROR_CONCAT_(trevalon_result_, __COUNTER__), decl, __VA_ARGS__)

// The helpers of the two macros: the names of their temporaries are made unique with __COUNTER__,
// so that several uses in one scope do not clash.
#define TREVALON_ERROR_CONCAT_(a, b) TREVALON_ERROR_CONCAT_INNER_(a, b)
#define TREVALON_ERROR_CONCAT_INNER_(a, b) a##b
#define TREVALON_RETURN_IF_ERROR_IMPL_(error, ...)                    \
  do {                                                                \
    if (::trevalon::Error error = (__VA_ARGS__); error) return error; \
  } while (false)
#define TREVALON_ASSIGN_OR_RETURN_IMPL_(result, decl, ...) \
  auto result = (__VA_ARGS__);                             \
  if (!result.ok()) return result.error();                 \
  decl = std::move(result).value()  // NOLINT(bugprone-macro-parentheses)
