/*
 * Instantiates the shared fixed-size byte code for both nonce types.
 */
#include "core/nonces.h"

#include "core/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<DevNonce, DevNonce, 2>;
template class FixedBytes<AppNonce, AppNonce, 3>;

}  // namespace trevalon::core
