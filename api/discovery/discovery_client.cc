#include "api/discovery/discovery_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::discovery {
namespace {

class DiscoveryClientImpl final : public DiscoveryClient {
 public:
  explicit DiscoveryClientImpl(rpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<protobuf::Empty> AddMetadata(const context::Context& ctx,
                                      const MetadataRequest& in,
                                      const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/AddMetadata", in, opts);
  }
  Result<protobuf::Empty> Announce(const context::Context& ctx,
                                   const Announcement& in,
                                   const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/Announce", in, opts);
  }
  Result<protobuf::Empty> DeleteMetadata(const context::Context& ctx,
                                         const MetadataRequest& in,
                                         const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/DeleteMetadata", in, opts);
  }
  Result<Announcement> Get(const context::Context& ctx,
                           const GetRequest& in,
                           const rpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/Get", in, opts);
  }
  Result<AnnouncementsResponse> GetAll(const context::Context& ctx,
                                       const GetServiceRequest& in,
                                       const rpc::CallOptions& opts) override {
    return Call<AnnouncementsResponse>(ctx, "/discovery.Discovery/GetAll", in, opts);
  }
  Result<Announcement> GetByAppEUI(const context::Context& ctx,
                                   const GetByAppEUIRequest& in,
                                   const rpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByAppEUI", in, opts);
  }
  Result<Announcement> GetByAppID(const context::Context& ctx,
                                  const GetByAppIDRequest& in,
                                  const rpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByAppID", in, opts);
  }
  Result<Announcement> GetByGatewayID(const context::Context& ctx,
                                      const GetByGatewayIDRequest& in,
                                      const rpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByGatewayID", in, opts);
  }

 private:
  template <class Reply>
  Result<Reply> Call(const context::Context& ctx,
                     std::string_view method,
                     rpc::ConstMessageRef in,
                     const rpc::CallOptions& opts) {
    return rpc::Invoke<Reply>(cc_.get(), ctx, method, in, opts);
  }

  rpc::ConnPtr cc_;
};

}  // namespace

std::unique_ptr<DiscoveryClient> NewDiscoveryClient(rpc::ConnPtr cc) {
  return std::make_unique<DiscoveryClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::discovery
