// Readers over the server's lists of applications and gateways, element by element: Next until
// the end-of-stream indication (the very ErrEOF() value), then Close.
#pragma once

#include <memory>
#include <utility>

#include "account-lib/records.h"
#include "account-lib/util/json_stream.h"
#include "utils/errors/error.h"

namespace trevalon::account {

// A stream belongs to one reader; it owns the response body until Close.
template <class T>
class Stream {
 public:
  explicit Stream(std::unique_ptr<util::ArrayReader> reader) : reader_(std::move(reader)) {}

  // The next element, decoded as its bytes arrive and not validated; ErrEOF() at the end and on
  // every call after.
  [[nodiscard]] Result<T> Next();
  [[nodiscard]] Error Close() { return reader_->Close(); }

 private:
  std::unique_ptr<util::ArrayReader> reader_;
};

using ApplicationStream = Stream<Application>;
using GatewayStream = Stream<Gateway>;

extern template class Stream<Application>;
extern template class Stream<Gateway>;

}  // namespace trevalon::account
