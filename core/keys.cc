/*
 * Instantiates the shared fixed-size byte template for the four 16-byte key types and parses an
 * AES-128 key, returning any read error.
 */
#include "core/keys.h"

#include "core/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<AES128Key, AES128Key, 16>;
template class FixedBytes<AppKey, AES128Key, 16>;
template class FixedBytes<AppSKey, AES128Key, 16>;
template class FixedBytes<NwkSKey, AES128Key, 16>;

Result<AES128Key> ParseAES128Key(std::string_view text) {
  AES128Key key;
  TREVALON_RETURN_IF_ERROR(key.UnmarshalText(text));
  return key;
}

}  // namespace trevalon::core
