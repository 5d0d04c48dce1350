#include "api/protocol/lorawan/dev_addr_manager_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::protocol::lorawan {
namespace {

class DevAddrManagerClientImpl final : public DevAddrManagerClient {
 public:
  explicit DevAddrManagerClientImpl(grpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<DevAddrResponse> GetDevAddr(const grpc::Context& ctx, const DevAddrRequest& in,
                                     const grpc::CallOptions& opts) override {
    return grpc::Invoke<DevAddrResponse>(cc_.get(), ctx, "/lorawan.DevAddrManager/GetDevAddr", in,
                                         opts);
  }

  Result<PrefixesResponse> GetPrefixes(const grpc::Context& ctx, const PrefixesRequest& in,
                                       const grpc::CallOptions& opts) override {
    return grpc::Invoke<PrefixesResponse>(cc_.get(), ctx, "/lorawan.DevAddrManager/GetPrefixes", in,
                                          opts);
  }

 private:
  grpc::ConnPtr cc_;
};

}  // namespace

std::unique_ptr<DevAddrManagerClient> NewDevAddrManagerClient(grpc::ConnPtr cc) {
  return std::make_unique<DevAddrManagerClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::protocol::lorawan
