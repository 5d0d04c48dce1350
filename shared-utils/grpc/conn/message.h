// Type-erased handles on API messages for the call layer, which needs of a message only its own
// Marshal, Unmarshal, Reset and kTypeName.
#pragma once

#include <concepts>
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

struct MessageOps {
  std::string_view type_name;
  Result<std::vector<std::uint8_t>> (*marshal)(const void* m);
  Error (*unmarshal)(void* m, std::span<const std::uint8_t> data);
  void (*reset)(void* m);
};

template <SendableMessage M>
inline constexpr MessageOps kMessageOpsOf = {
    M::kTypeName,
    [](const void* m) { return static_cast<const M*>(m)->Marshal(); },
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
  std::string_view TypeName() const { return type_name_; }

  // A handle that owns the message's encoding, for sending it again after the caller's message is
  // gone; fails with the Marshal error.
  [[nodiscard]] Result<ConstMessageRef> Retain() const;

 private:
  ConstMessageRef() = default;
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
