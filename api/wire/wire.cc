#include "api/wire/wire.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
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

namespace {

// The value of the varint in the low `length` bytes of `x` (least significant byte first), every
// byte's continuation bit cleared: the seven-bit groups are packed together in three steps.
std::uint64_t PackGroups(std::uint64_t x) {
  x = ((x & 0x7F007F007F007F00U) >> 1) | (x & 0x007F007F007F007FU);
  x = ((x & 0x3FFF00003FFF0000U) >> 2) | (x & 0x00003FFF00003FFFU);
  return ((x & 0x0FFFFFFF00000000U) >> 4) | (x & 0x000000000FFFFFFFU);
}

}  // namespace

VarintRead ReadLongVarint(const std::uint8_t* p, const std::uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    // With ten bytes at hand the first eight are read at once, and the varint's end is found
    // without a branch per byte.
    if (end - p >= kMaxVarintLength) {
      std::uint64_t x = 0;
      std::memcpy(&x, p, sizeof x);
      const std::uint64_t stops = ~x & 0x8080808080808080U;
      if (stops != 0) {
        const int bits = std::countr_zero(stops) + 1;  // through the last byte's top bit
        const std::uint64_t kept = bits == 64 ? x : x & ((std::uint64_t{1} << bits) - 1);
        return VarintRead{PackGroups(kept & 0x7F7F7F7F7F7F7F7FU), bits / 8};
      }
      const std::uint64_t low = PackGroups(x & 0x7F7F7F7F7F7F7F7FU);
      if (p[8] < 0x80U) return VarintRead{low | static_cast<std::uint64_t>(p[8]) << 56, 9};
      // The tenth byte's group lands at bit 63: all but its lowest bit are dropped.
      const std::uint64_t high =
          (static_cast<std::uint64_t>(p[8]) & 0x7FU) << 56 | static_cast<std::uint64_t>(p[9]) << 63;
      // Ten bytes that all ask for one more: the varint is too long, whether or not input
      // follows.
      return VarintRead{low | high, p[9] < 0x80U ? 10 : -1};
    }
  }
  const std::ptrdiff_t limit = std::min<std::ptrdiff_t>(end - p, kMaxVarintLength);
  std::uint64_t v = 0;
  for (std::ptrdiff_t i = 0; i < limit; ++i) {
    const std::uint64_t b = p[i];
    v |= (b & 0x7FU) << (7 * i);
    if (b < 0x80U) return VarintRead{v, i + 1};
  }
  return VarintRead{v, limit == kMaxVarintLength ? -1 : 0};
}

Status Reader::SkipValue(const std::uint8_t* field, int wire_type) {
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
      std::uint64_t length = 0;
      if (Status s = ReadVarint(length); s != Status::kOk) return s;
      // The field's size, from its key through its bytes, must be a signed 64-bit number.
      const auto head = static_cast<std::uint64_t>(p_ - field);
      if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - head) {
        return Status::kInvalidLength;
      }
      if (length > Remaining()) return Status::kUnexpectedEOF;
      p_ += length;
      return Status::kOk;
    }
    case kFixed32:
      if (Remaining() < 4) return Status::kUnexpectedEOF;
      p_ += 4;
      return Status::kOk;
    default:
      return Status::kOk;
  }
}

Error Reader::SkipField(const std::uint8_t* field, std::uint64_t key, const Package& package) {
  // Groups are followed with a depth counter instead of recursion, so hostile nesting costs no
  // stack. Each field inside a group is measured from its own key.
  int depth = 0;
  for (;;) {
    const int wire_type = static_cast<int>(key & 7U);
    if (wire_type == 6 || wire_type == 7) return IllegalWireTypeError(wire_type);
    if (wire_type == kStartGroup) {
      if (++depth > kMaxGroupDepth) return ToError(Status::kInvalidLength, package);
    } else if (wire_type == kEndGroup) {
      // An end key closes the innermost open group; its field number is not compared.
      if (depth > 0) --depth;
    } else if (Status s = SkipValue(field, wire_type); s != Status::kOk) {
      return ToError(s, package);
    }
    if (depth == 0) return Error();
    field = p_;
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

Error ThatIsNilError() { return Error::Plain("that == nil && this != nil"); }

const Error& ErrShortBuffer() {
  static const Error kErr = Error::New("proto: buffer too short");
  return kErr;
}

const Error& ErrNestedTooDeep() {
  static const Error kErr = Error::New("proto: message nested deeper than 100 levels");
  return kErr;
}

}  // namespace trevalon::api::wire
