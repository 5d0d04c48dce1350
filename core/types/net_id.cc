/*
 * Explicitly instantiates FixedBytes for NetID, with size argument 3.
 */
#include "core/types/net_id.h"

#include "core/types/fixed_bytes_impl.h"

namespace trevalon::core {

template class FixedBytes<NetID, NetID, 3>;

}  // namespace trevalon::core
