/*
 * Explicitly instantiates FixedBytes for DevNonce and AppNonce, sizes 2 and 3.
 */
#include "core/types/nonces.h"

#include "core/types/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<DevNonce, DevNonce, 2>;
template class FixedBytes<AppNonce, AppNonce, 3>;

}  // namespace trevalon::core
