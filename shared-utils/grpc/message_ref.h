// Type-erased handles on API messages for the call layer, which needs of a message only its own
// Marshal (or Size and MarshalTo), Unmarshal, Reset and kTypeName.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::rpc {

// What the call layer needs of a message type.
template <class M>
concept SendableMessage = requires(const M& m) {
  { M::kTypeName } -> std::convertible_to<std::string_view>;
  { m.Marshal() } -> std::same_as<Result<std::vector<std::uint8_t>>>;
};
template <class M>
concept ReceivableMessage = SendableMessage<M> && requires(M& m, std::span<const std::uint8_t> d) {
  { m.Unmarshal(d) } -> std::same_as<Error>;
  m.Reset();
};

// A buffer of exactly `size` bytes for an encoding, from the one who sends it.
using EncodeBuffer = std::span<std::uint8_t> (*)(void* sink, std::size_t size);

// A message that can write its encoding into a buffer of its own size.
template <class M>
concept SizedMessage = requires(const M& m, std::span<std::uint8_t> out) {
  { m.Size() } -> std::same_as<std::size_t>;
  { m.MarshalTo(out) } -> std::same_as<Result<std::size_t>>;
};

struct MessageOps {
  std::string_view type_name;
  Result<std::vector<std::uint8_t>> (*marshal)(const void* m);
  // Writes the encoding into the buffer that `get` gives: by Size and MarshalTo where the message
  // has them, else as a copy of its Marshal.
  Error (*encode)(const void* m, void* sink, EncodeBuffer get);
  Error (*unmarshal)(void* m, std::span<const std::uint8_t> data);
  void (*reset)(void* m);
};

template <SendableMessage M>
inline constexpr MessageOps kMessageOpsOf = {
    M::kTypeName,
    [](const void* m) { return static_cast<const M*>(m)->Marshal(); },
    [](const void* m, void* sink, EncodeBuffer get) -> Error {
      const M& msg = *static_cast<const M*>(m);
      if constexpr (SizedMessage<M>) {
        const std::size_t size = msg.Size();
        TREVALON_ASSIGN_OR_RETURN(auto written, msg.MarshalTo(get(sink, size)));
        if (written != size) return Error::New("the encoding is not of the size the message gave");
        return Error();
      } else {
        TREVALON_ASSIGN_OR_RETURN(auto bytes, msg.Marshal());
        std::span<std::uint8_t> out = get(sink, bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return Error();
      }
    },
    [](void* m, std::span<const std::uint8_t> data) {
      if constexpr (ReceivableMessage<M>) return static_cast<M*>(m)->Unmarshal(data);
      Panic("grpc: message type cannot be decoded");
    },
    [](void* m) {
      if constexpr (ReceivableMessage<M>) static_cast<M*>(m)->Reset();
    },
};

// A message to send: borrowed from the caller, or owning its encoding (see Retain).
class ConstMessageRef {
 public:
  template <SendableMessage M>
  ConstMessageRef(const M& m)  // NOLINT(google-explicit-constructor)
      : obj_(&m), ops_(&kMessageOpsOf<M>), type_name_(M::kTypeName) {}

  // The message's encoding, by its own Marshal.
  [[nodiscard]] Result<std::vector<std::uint8_t>> Marshal() const;
  // Writes the message's encoding into the buffer that `buffer(size)` gives, of exactly the
  // encoding's size, with no copy on the way where the message has Size and MarshalTo; fails with
  // the message's error.
  template <class F>
  [[nodiscard]] Error EncodeInto(F& buffer) const {
    return Encode(&buffer, [](void* sink, std::size_t size) -> std::span<std::uint8_t> {
      return (*static_cast<F*>(sink))(size);
    });
  }
  std::string_view TypeName() const { return type_name_; }

  // A handle that owns the message's encoding, for sending it again after the caller's message is
  // gone; fails with the Marshal error.
  [[nodiscard]] Result<ConstMessageRef> Retain() const;

 private:
  ConstMessageRef() = default;
  [[nodiscard]] Error Encode(void* sink, EncodeBuffer get) const;

  const void* obj_ = nullptr;
  const MessageOps* ops_ = nullptr;
  std::string_view type_name_;
  std::shared_ptr<const std::vector<std::uint8_t>> encoded_;
};

// A message to fill: a reply or a received message, borrowed from the caller.
class MessageRef {
 public:
  template <ReceivableMessage M>
  MessageRef(M& m) : obj_(&m), ops_(&kMessageOpsOf<M>) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] Error Unmarshal(std::span<const std::uint8_t> data) const {
    return ops_->unmarshal(obj_, data);
  }
  void Reset() const { ops_->reset(obj_); }
  std::string_view TypeName() const { return ops_->type_name; }

 private:
  void* obj_;
  const MessageOps* ops_;
};

}  // namespace trevalon::rpc
