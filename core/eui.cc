/*
 * Instantiates the shared byte-array members for the three identifier types and parses EUI text
 * through UnmarshalText, passing its error on.
 */
#include "core/eui.h"

#include "core/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<EUI64, EUI64, 8>;
template class FixedBytes<AppEUI, EUI64, 8>;
template class FixedBytes<DevEUI, EUI64, 8>;

Result<EUI64> ParseEUI64(std::string_view text) {
  EUI64 eui;
  TREVALON_RETURN_IF_ERROR(eui.UnmarshalText(text));
  return eui;
}

}  // namespace trevalon::core
