// The codec's named errors: one code per check that can refuse a frame, each code's error made
// once, so that a caller compares what it got with a code. Their texts are plain (no source field)
// and stand in errors.cc, once.
#pragma once

#include <cstdint>

#include "utils/errors/error.h"

namespace trevalon::phy {

enum class ErrorCode : std::uint8_t {
  // Decoding.
  kPHYPayloadTooShort,
  kFHDRTooShort,
  kFOptsTooShort,
  kMACCommandTooShort,
  kJoinRequestLength,
  kJoinAcceptLength,

  // Encoding: a value that does not fit its air field.
  kNoPayload,
  kMTypeRange,
  kMajorRange,
  kPayloadKind,
  kFOptsTooLong,
  kFRMPayloadWithoutFPort,
  kMACCommandSize,
  kMACCommandNotLast,
  kRx1DROffsetRange,
  kRx2DRRange,
  kCFListLength,
  kCFListFrequency,

  // MIC and ciphering.
  kMICOfRawPayload,
  kMICLength,
  kFrameTooLongForMIC,
  kCipherNeedsMACPayload,
  kFRMPayloadTooLong,
  kJoinAcceptNotEnciphered,
  kJoinAcceptNotClear,
  kEncipheredJoinAcceptLength,
  kCrypto,
};

// The error of the code; the same value on every call.
const Error& Err(ErrorCode code);

// Whether `err` is the error of `code`.
inline bool operator==(const Error& err, ErrorCode code) { return err == Err(code); }

}  // namespace trevalon::phy
