/*
 * Moves the given connection into a new client, which the caller then owns.
 */
#include "api/discovery/discovery_client.h"

namespace trevalon::api::discovery {

std::unique_ptr<DiscoveryClient> NewDiscoveryClient(rpc::ConnPtr cc) {
  return std::make_unique<DiscoveryClient>(std::move(cc));
}

}  // namespace trevalon::api::discovery
