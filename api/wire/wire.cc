#include "api/wire/wire.h"

#include <string>

#include "api/wire/message.h"

namespace trevalon::api::wire {

void SetDecodingErrors(Error& invalid_length, Error& int_overflow) {
  invalid_length = Error::New("proto: negative length found during unmarshaling");
  int_overflow = Error::New("proto: integer overflow");
}

Error ToError(Status status, const Package& package) {
  const Error* err = nullptr;
  switch (status) {
    case Status::kOk:
      return Error();
    case Status::kUnexpectedEOF:
      return ErrUnexpectedEOF();
    case Status::kIntOverflow:
      err = package.int_overflow;
      break;
    case Status::kInvalidLength:
      err = package.invalid_length;
      break;
  }
  if (err == nullptr || !*err) {
    Panic("api/wire: a message was decoded before its package's start-up set its decoding errors");
  }
  return *err;
}

Status Reader::ReadVarintSlow(std::uint64_t& value) {
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    // Ten bytes that all ask for one more: the varint is too long, whether or not input follows.
    if (shift >= 7 * kMaxVarintLength) return Status::kIntOverflow;
    if (p_ >= end_) return Status::kUnexpectedEOF;
    const std::uint8_t b = *p_++;
    if (shift < 64) v |= static_cast<std::uint64_t>(b & 0x7FU) << shift;
    if (b < 0x80U) break;
  }
  value = v;
  return Status::kOk;
}

Status Reader::SkipValue(int wire_type) {
  switch (wire_type) {
    case kVarint: {
      std::uint64_t ignored = 0;
      return ReadVarint(ignored);
    }
    case kFixed64:
      if (Remaining() < 8) return Status::kUnexpectedEOF;
      p_ += 8;
      return Status::kOk;
    case kBytes: {
      std::span<const std::uint8_t> ignored;
      return ReadBytes(ignored);
    }
    case kFixed32:
      if (Remaining() < 4) return Status::kUnexpectedEOF;
      p_ += 4;
      return Status::kOk;
    default:
      return Status::kOk;
  }
}

Error Reader::SkipField(std::uint64_t key, const Package& package) {
  // Groups are followed with a depth counter instead of recursion, so hostile nesting costs no
  // stack.
  int depth = 0;
  for (;;) {
    const int wire_type = static_cast<int>(key & 7U);
    if (wire_type == 6 || wire_type == 7) return IllegalWireTypeError(wire_type);
    if (wire_type == kStartGroup) {
      if (++depth > kMaxGroupDepth) return ToError(Status::kInvalidLength, package);
    } else if (wire_type == kEndGroup) {
      // An end key closes the innermost open group; its field number is not compared.
      if (depth > 0) --depth;
    } else if (Status s = SkipValue(wire_type); s != Status::kOk) {
      return ToError(s, package);
    }
    if (depth == 0) return Error();
    if (Status s = ReadVarint(key); s != Status::kOk) return ToError(s, package);
  }
}

Error EndGroupError(std::string_view message) {
  std::string text = "proto: ";
  text.append(message).append(": wiretype end group for non-group");
  return Error::New(std::move(text));
}

Error IllegalTagError(std::string_view message, std::int32_t number, int wire_type) {
  std::string text = "proto: ";
  text.append(message)
      .append(": illegal tag ")
      .append(std::to_string(number))
      .append(" (wire type ")
      .append(std::to_string(wire_type))
      .append(")");
  return Error::New(std::move(text));
}

Error WrongWireTypeError(std::string_view field, int wire_type) {
  std::string text = "proto: wrong wireType = ";
  text.append(std::to_string(wire_type)).append(" for field ").append(field);
  return Error::New(std::move(text));
}

Error IllegalWireTypeError(int wire_type) {
  return Error::New("proto: illegal wireType " + std::to_string(wire_type));
}

Error ThatIsNilError() { return Error::New("that == nil && this != nil"); }

const Error& ErrShortBuffer() {
  static const Error kErr = Error::New("proto: buffer too short");
  return kErr;
}

const Error& ErrNestedTooDeep() {
  static const Error kErr = Error::New("proto: message nested deeper than 100 levels");
  return kErr;
}

}  // namespace trevalon::api::wire
