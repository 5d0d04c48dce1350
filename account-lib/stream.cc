#include "account-lib/stream.h"

#include "account-lib/util/http_error.h"

namespace trevalon::account {

template <class T>
Result<T> Stream<T>::Next() {
  T element;
  // An element that does not decode may be named in the error whole.
  if (auto err = reader_->Next(element, {T::kRecord, "", T::kRecord}); err) {
    return util::WithPeerText(err);
  }
  if constexpr (std::is_same_v<T, Gateway>) {
    if (element.token) element.Token = element.token->ToToken();
  }
  return element;
}

template class Stream<Application>;
template class Stream<Gateway>;

}  // namespace trevalon::account
