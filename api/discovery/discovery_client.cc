#include "api/discovery/discovery_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::discovery {
namespace {

class DiscoveryClientImpl final : public DiscoveryClient {
 public:
  explicit DiscoveryClientImpl(grpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<protobuf::Empty> AddMetadata(const grpc::Context& ctx, const MetadataRequest& in,
                                      const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/AddMetadata", in, opts);
  }
  Result<protobuf::Empty> Announce(const grpc::Context& ctx, const Announcement& in,
                                   const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/Announce", in, opts);
  }
  Result<protobuf::Empty> DeleteMetadata(const grpc::Context& ctx, const MetadataRequest& in,
                                         const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/discovery.Discovery/DeleteMetadata", in, opts);
  }
  Result<Announcement> Get(const grpc::Context& ctx, const GetRequest& in,
                           const grpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/Get", in, opts);
  }
  Result<AnnouncementsResponse> GetAll(const grpc::Context& ctx, const GetServiceRequest& in,
                                       const grpc::CallOptions& opts) override {
    return Call<AnnouncementsResponse>(ctx, "/discovery.Discovery/GetAll", in, opts);
  }
  Result<Announcement> GetByAppEUI(const grpc::Context& ctx, const GetByAppEUIRequest& in,
                                   const grpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByAppEUI", in, opts);
  }
  Result<Announcement> GetByAppID(const grpc::Context& ctx, const GetByAppIDRequest& in,
                                  const grpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByAppID", in, opts);
  }
  Result<Announcement> GetByGatewayID(const grpc::Context& ctx, const GetByGatewayIDRequest& in,
                                      const grpc::CallOptions& opts) override {
    return Call<Announcement>(ctx, "/discovery.Discovery/GetByGatewayID", in, opts);
  }

 private:
  template <class Reply>
  Result<Reply> Call(const grpc::Context& ctx, std::string_view method, grpc::ConstMessageRef in,
                     const grpc::CallOptions& opts) {
    return grpc::Invoke<Reply>(cc_.get(), ctx, method, in, opts);
  }

  grpc::ConnPtr cc_;
};

}  // namespace

std::unique_ptr<DiscoveryClient> NewDiscoveryClient(grpc::ConnPtr cc) {
  return std::make_unique<DiscoveryClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::discovery
