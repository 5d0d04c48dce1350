// The status codes of gRPC, with the numbers they have on the wire and the names gRPC prints
// ("rpc error: code = NotFound desc = ..."). Every code in the system is spelt through this one
// enumeration; a number from the wire that has no name is still carried as a value of it.
#pragma once

#include <cstdint>
#include <string>

namespace trevalon {

enum class GrpcCode : std::int32_t {
  kOK = 0,
  kCanceled = 1,
  kUnknown = 2,
  kInvalidArgument = 3,
  kDeadlineExceeded = 4,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kResourceExhausted = 8,
  kFailedPrecondition = 9,
  kAborted = 10,
  kOutOfRange = 11,
  kUnimplemented = 12,
  kInternal = 13,
  kUnavailable = 14,
  kDataLoss = 15,
  kUnauthenticated = 16,
};

// gRPC's name of a status code ("Unavailable"); "Code(99)" for a number without a name.
std::string GrpcCodeName(GrpcCode code);

}  // namespace trevalon
