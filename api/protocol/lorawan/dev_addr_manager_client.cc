#include "api/protocol/lorawan/dev_addr_manager_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::protocol::lorawan {
namespace {

class DevAddrManagerClientImpl final : public DevAddrManagerClient {
 public:
  explicit DevAddrManagerClientImpl(rpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<DevAddrResponse> GetDevAddr(const context::Context& ctx,
                                     const DevAddrRequest& in,
                                     const rpc::CallOptions& opts) override {
    return rpc::Invoke<DevAddrResponse>(
        cc_.get(), ctx, "/lorawan.DevAddrManager/GetDevAddr", in, opts);
  }

  Result<PrefixesResponse> GetPrefixes(const context::Context& ctx,
                                       const PrefixesRequest& in,
                                       const rpc::CallOptions& opts) override {
    return rpc::Invoke<PrefixesResponse>(
        cc_.get(), ctx, "/lorawan.DevAddrManager/GetPrefixes", in, opts);
  }

 private:
  rpc::ConnPtr cc_;
};

}  // namespace

std::unique_ptr<DevAddrManagerClient> NewDevAddrManagerClient(rpc::ConnPtr cc) {
  return std::make_unique<DevAddrManagerClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::protocol::lorawan
