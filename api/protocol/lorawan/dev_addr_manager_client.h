// The client of the device-address manager (lorawan.DevAddrManager): the prefixes the network uses
// and a new device address for a set of usages.
#pragma once

#include <memory>

#include "api/protocol/lorawan/device_address.h"
#include "shared-utils/grpc/invoke.h"

namespace trevalon::api::protocol::lorawan {

// One operation per method, each a unary call of its method on the connection (rpc::Stub).
class DevAddrManagerClient final : public rpc::Stub {
 public:
  explicit DevAddrManagerClient(rpc::ConnPtr cc) : Stub(std::move(cc)) {}

  const Unary<DevAddrRequest, DevAddrResponse> GetDevAddr{this,
                                                          {"/lorawan.DevAddrManager/GetDevAddr"}};
  const Unary<PrefixesRequest, PrefixesResponse> GetPrefixes{
      this, {"/lorawan.DevAddrManager/GetPrefixes"}};
};

// A client on `cc`, which may be absent (its calls then fail). Does no I/O.
std::unique_ptr<DevAddrManagerClient> NewDevAddrManagerClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::protocol::lorawan
