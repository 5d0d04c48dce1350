/*
 * Serves a message's bytes through the borrowed object's ops or from the encoding that Retain
 * stored; the stored one is tested first because a retained handle has null obj_ and ops_.
 */
#include "shared-utils/grpc/message_ref.h"

#include <algorithm>

namespace trevalon::rpc {

Result<std::vector<std::uint8_t>> ConstMessageRef::Marshal() const {
  if (encoded_) return *encoded_;
  return ops_->marshal(obj_);
}

Error ConstMessageRef::Encode(void* sink, EncodeBuffer get) const {
  if (!encoded_) return ops_->encode(obj_, sink, get);
  std::span<std::uint8_t> out = get(sink, encoded_->size());
  std::copy(encoded_->begin(), encoded_->end(), out.begin());
  return Error();
}

Result<ConstMessageRef> ConstMessageRef::Retain() const {
  // Copying shares the stored bytes, so retaining again encodes nothing.
  if (encoded_) return *this;
  TREVALON_ASSIGN_OR_RETURN(auto bytes, ops_->marshal(obj_));
  ConstMessageRef owned;
  owned.type_name_ = type_name_;
  owned.encoded_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return owned;
}

}  // namespace trevalon::rpc
