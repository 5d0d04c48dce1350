/*
 * Decodes a JSON array one element per Next call, passing on errors from the reader or the
 * decoding.
 */
#include "account-lib/account/stream.h"

namespace trevalon::account {

template <class T>
Result<T> Stream<T>::Next() {
  auto doc = reader_.Next();
  if (!doc.ok()) return doc.error();
  T element;
  if (auto err = util::ReadValue(*doc, element, {T::kRecord, "", T::kRecord}); err) return err;
  if constexpr (std::is_same_v<T, Gateway>) {
    // Token has no JSON field, so it is derived here.
    if (element.token) element.Token = element.token->ToToken();
  }
  return element;
}

// Next is defined in this source file, so other element types need their own line here to link.
template class Stream<Application>;
template class Stream<Gateway>;

}  // namespace trevalon::account
