/*
 * Instantiates the shared fixed-size byte code for the 3-byte NetID.
 */
#include "core/net_id.h"

#include "core/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<NetID, NetID, 3>;

}  // namespace trevalon::core
