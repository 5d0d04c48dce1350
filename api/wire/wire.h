// The Protocol Buffers wire layer: varints, keys, lengths and skipping of unknown fields. It knows
// nothing of messages; every bound of the input is checked here, in the reader, and nowhere else.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::api::wire {

enum WireType : int {
  kVarint = 0,
  kFixed64 = 1,
  kBytes = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

inline constexpr int kMaxVarintLength = 10;
// Groups nested deeper than this are refused with the package's invalid-length error.
inline constexpr int kMaxGroupDepth = 100;
// Messages nested deeper than this are refused alike, with the enclosing message's error; walks
// through messages shared by reference (which may be chained in memory to any length) stop there.
inline constexpr int kMaxMessageDepth = 100;

// The two decoding error values of one schema file (its ErrInvalidLength... and ErrIntOverflow...),
// set by the file's start-up with SetDecodingErrors before anything is decoded, and the file's
// registered name, under which the registry holds the descriptor of its messages, and its proto
// package ("lorawan"), whose messages' text forms name the messages of other packages in full.
struct Package {
  const Error* invalid_length;
  const Error* int_overflow;
  std::string_view file;
  std::string_view name;
};

// Makes a file's two decoding error values: "proto: negative length found during unmarshaling"
// and "proto: integer overflow". Each file has values of its own, compared by identity.
void SetDecodingErrors(Error& invalid_length, Error& int_overflow);

// What decoding carries into nested messages: the error values of the file of the message being
// decoded and the number of messages around it.
struct DecodeContext {
  const Package* package;
  int depth;
};

// The number of bytes of the varint form of `value`: 1 for 0 to 127, ..., 10 from 2^63 on.
constexpr std::size_t LengthOfVarint(std::uint64_t value) {
  // From the index of the highest set bit, which is one instruction on common machines, in 32-bit
  // arithmetic, which needs no widening of that index.
  const auto top = static_cast<std::uint32_t>(63 ^ std::countl_zero(value | 1U));
  return (top * 9U + 73U) / 64U;
}

// The same for a value that is not zero, which needs no care for the zero.
constexpr std::size_t LengthOfNonZeroVarint(std::uint64_t value) {
  const auto top = static_cast<std::uint32_t>(63 ^ __builtin_clzll(value));
  return (top * 9U + 73U) / 64U;
}

// Writes `value` as a varint, low group first, and returns the position after it. The caller has
// measured the room with LengthOfVarint.
inline std::uint8_t* PutVarint(std::uint8_t* p, std::uint64_t value) {
  while (value >= 0x80U) {
    *p++ = static_cast<std::uint8_t>(value | 0x80U);
    value >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(value);
  return p;
}

// The key of a field: its number shifted left by three, with the wire type in the low bits.
constexpr std::uint64_t MakeKey(std::uint32_t number, int wire_type) {
  return (static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wire_type);
}

// A key's bytes, made once per field of a table.
struct KeyBytes {
  std::uint8_t bytes[5] = {};
  std::uint8_t length = 0;

  constexpr KeyBytes() = default;
  constexpr KeyBytes(std::uint32_t number, int wire_type) {
    std::uint64_t v = MakeKey(number, wire_type);
    while (v >= 0x80U) {
      bytes[length++] = static_cast<std::uint8_t>(v | 0x80U);
      v >>= 7;
    }
    bytes[length++] = static_cast<std::uint8_t>(v);
  }
  std::uint8_t* Put(std::uint8_t* p) const {
    for (std::uint8_t i = 0; i < length; ++i) *p++ = bytes[i];
    return p;
  }
};

// What went wrong in the reader; turned into the package's error value by ToError.
enum class Status : std::uint8_t {
  kOk,
  kUnexpectedEOF,
  kIntOverflow,
  kInvalidLength,
};

// The error of a status: "unexpected EOF" or one of the package's two values. Stops the process
// when the package's start-up has not set its values yet (decoding before Init is a programming
// error).
Error ToError(Status status, const Package& package);

// A varint read from [p, end): its value and its length in bytes; the length is 0 when the input
// ends within it and -1 when it is longer than ten bytes, and the value then holds the groups read
// up to there.
struct VarintRead {
  std::uint64_t value;
  std::ptrdiff_t length;
};
// Taken by value and returned in registers, so that a Reader's cursor can stay in registers of
// the loop that decodes a message.
VarintRead ReadLongVarint(const std::uint8_t* p, const std::uint8_t* end);

// A cursor over input that is never read past its end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data)
      : p_(data.data()), end_(data.data() + data.size()) {}
  Reader(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  bool AtEnd() const { return p_ >= end_; }
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* Position() const { return p_; }

  // A varint of at most ten bytes; bits beyond the 64th are dropped. One and two bytes (every
  // key of a field numbered below 2048) are read here; longer ones out of line. When the input
  // ends within it, or it runs past ten bytes, `value` holds the groups read up to there, which
  // is what a number field keeps after the failure.
  [[gnu::always_inline]] Status ReadVarint(std::uint64_t& value) {
    if (p_ < end_) {
      const std::uint64_t b0 = p_[0];
      if (b0 < 0x80U) {
        value = b0;
        ++p_;
        return Status::kOk;
      }
      if (end_ - p_ >= 2 && p_[1] < 0x80U) {
        value = (b0 & 0x7FU) | static_cast<std::uint64_t>(p_[1]) << 7;
        p_ += 2;
        return Status::kOk;
      }
    }
    const VarintRead v = ReadLongVarint(p_, end_);
    value = v.value;
    if (v.length <= 0) return v.length == 0 ? Status::kUnexpectedEOF : Status::kIntOverflow;
    p_ += v.length;
    return Status::kOk;
  }

  // A length and that many bytes: kInvalidLength when the length is negative as a signed 64-bit
  // number, kUnexpectedEOF when the bytes run past the input.
  [[gnu::always_inline]] Status ReadBytes(std::span<const std::uint8_t>& out) {
    std::uint64_t length = 0;
    if (Status s = ReadVarint(length); s != Status::kOk) return s;
    if (static_cast<std::int64_t>(length) < 0) return Status::kInvalidLength;
    if (length > Remaining()) return Status::kUnexpectedEOF;
    out = std::span<const std::uint8_t>(p_, static_cast<std::size_t>(length));
    p_ += length;
    return Status::kOk;
  }

  // Four bytes, least significant first.
  [[gnu::always_inline]] Status ReadFixed32(std::uint32_t& value) {
    if (Remaining() < 4) return Status::kUnexpectedEOF;
    value = static_cast<std::uint32_t>(p_[0]) | static_cast<std::uint32_t>(p_[1]) << 8 |
            static_cast<std::uint32_t>(p_[2]) << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
    p_ += 4;
    return Status::kOk;
  }

  // Skips the value of a field whose key, starting at `field`, has just been read: wire type 0 a
  // varint, 1 eight bytes, 2 a length and its bytes, 3 a group up to its end key (nested groups
  // included, at most kMaxGroupDepth deep, iteratively), 4 nothing, 5 four bytes; 6 and 7 give
  // "proto: illegal wireType %d". A field whose size from its key on would pass the largest
  // signed 64-bit number gives the package's invalid-length error, as a negative length does.
  [[nodiscard]] Error SkipField(const std::uint8_t* field,
                                std::uint64_t key,
                                const Package& package);

 private:
  Status SkipValue(const std::uint8_t* field, int wire_type);

  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The decoding errors that name a message or field.
Error EndGroupError(std::string_view message);  // "proto: %s: wiretype end group for non-group"
Error IllegalTagError(std::string_view message, std::int32_t number, int wire_type);
Error WrongWireTypeError(std::string_view field,
                         int wire_type);    // "proto: wrong wireType = %d for field %s"
Error IllegalWireTypeError(int wire_type);  // "proto: illegal wireType %d"

// The error of MarshalTo into a buffer shorter than the message: "proto: buffer too short".
const Error& ErrShortBuffer();

// The error of MarshalTo and Marshal of a message whose shared messages are chained deeper than
// kMaxMessageDepth: "proto: message nested deeper than 100 levels". Decoding never makes one.
const Error& ErrNestedTooDeep();

}  // namespace trevalon::api::wire
