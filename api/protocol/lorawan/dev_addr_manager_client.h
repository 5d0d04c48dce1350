// The client of the device-address manager (lorawan.DevAddrManager): the prefixes the network uses
// and a new device address for a set of usages.
#pragma once

#include <memory>

#include "api/protocol/lorawan/device_address.h"
#include "shared-utils/grpc/conn/conn.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// Each operation makes one unary call on the connection with the caller's context and options, and
// returns the reply, or the call's error unchanged (no retry, wrapping or logging).
class DevAddrManagerClient {
 public:
  virtual ~DevAddrManagerClient() = default;
  // "/lorawan.DevAddrManager/GetDevAddr".
  virtual Result<DevAddrResponse> GetDevAddr(const context::Context& ctx,
                                             const DevAddrRequest& in,
                                             const rpc::CallOptions& opts = {}) = 0;
  // "/lorawan.DevAddrManager/GetPrefixes".
  virtual Result<PrefixesResponse> GetPrefixes(const context::Context& ctx,
                                               const PrefixesRequest& in,
                                               const rpc::CallOptions& opts = {}) = 0;
};

// A client on `cc`, which it borrows: it never opens, checks or closes it. Does no I/O.
std::unique_ptr<DevAddrManagerClient> NewDevAddrManagerClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::protocol::lorawan
