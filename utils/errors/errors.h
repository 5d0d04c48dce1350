// The five error kinds (already exists, internal, invalid argument, not found, permission denied),
// their classification, and the conversion of a failed gRPC call's error back into a kind.
#pragma once

#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::errors {

// The name of an error's kind, as GetErrType gives it.
using ErrType = std::string_view;

inline constexpr ErrType kAlreadyExists = "already exists";
inline constexpr ErrType kInternal = "internal";
inline constexpr ErrType kInvalidArgument = "invalid argument";
inline constexpr ErrType kNotFound = "not found";
inline constexpr ErrType kPermissionDenied = "permission denied";
inline constexpr ErrType kUnknown = "unknown";

// "%s not valid: %s" of the argument and the reason; Field1 is the argument, Field2 the reason.
Error NewErrInvalidArgument(std::string_view argument, std::string_view reason);
// "%s already exists"; Field1 is the entity.
Error NewErrAlreadyExists(std::string_view entity);
// "Internal error: %s"; Field1 is the message.
Error NewErrInternal(std::string_view message);
// "%s not found"; Field1 is the entity.
Error NewErrNotFound(std::string_view entity);
// "permission denied: %s"; Field1 is the reason.
Error NewErrPermissionDenied(std::string_view reason);

// The kind of the error's root cause; kUnknown for any other error and for no error.
ErrType GetErrType(const Error& err);

// Turns the error of a failed gRPC call into an error of a kind by its status code and description.
// An error that already is (or wraps) a kind comes back unchanged; an error without a gRPC status
// counts as Unknown with its own text; Unknown with the description "EOF" gives ErrEOF().
Error FromGRPCError(const Error& err);

// The package start-up; it sets nothing of its own.
void Init();

}  // namespace trevalon::errors
