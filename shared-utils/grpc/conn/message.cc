/*
 * Encodes a message to send: a handle made by Retain answers from its shared bytes, while a
 * borrowed one calls the message's own Marshal each time.
 */
#include "shared-utils/grpc/conn/message.h"

namespace trevalon::rpc {

Result<std::vector<std::uint8_t>> ConstMessageRef::Marshal() const {
  if (encoded_) return *encoded_;
  return ops_->marshal(obj_);
}

Result<ConstMessageRef> ConstMessageRef::Retain() const {
  if (encoded_) return *this;
  auto bytes = ops_->marshal(obj_);
  if (!bytes.ok()) return bytes.error();
  ConstMessageRef owned;
  owned.type_name_ = type_name_;
  owned.encoded_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
  return owned;
}

}  // namespace trevalon::rpc
