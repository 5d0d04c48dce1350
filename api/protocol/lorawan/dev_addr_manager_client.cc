/*
 * Builds the client on the heap and moves the caller's connection handle into it.
 */
#include "api/protocol/lorawan/dev_addr_manager_client.h"

namespace trevalon::api::protocol::lorawan {

std::unique_ptr<DevAddrManagerClient> NewDevAddrManagerClient(rpc::ConnPtr cc) {
  return std::make_unique<DevAddrManagerClient>(std::move(cc));
}

}  // namespace trevalon::api::protocol::lorawan
