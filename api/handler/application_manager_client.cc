#include "api/handler/application_manager_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::handler {
namespace {

class ApplicationManagerClientImpl final : public ApplicationManagerClient {
 public:
  explicit ApplicationManagerClientImpl(grpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<protobuf::Empty> DeleteApplication(const grpc::Context& ctx,
                                            const ApplicationIdentifier& in,
                                            const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/DeleteApplication", in, opts);
  }
  Result<protobuf::Empty> DeleteDevice(const grpc::Context& ctx, const DeviceIdentifier& in,
                                       const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/DeleteDevice", in, opts);
  }
  Result<DryDownlinkResult> DryDownlink(const grpc::Context& ctx, const DryDownlinkMessage& in,
                                        const grpc::CallOptions& opts) override {
    return Call<DryDownlinkResult>(ctx, "/handler.ApplicationManager/DryDownlink", in, opts);
  }
  Result<DryUplinkResult> DryUplink(const grpc::Context& ctx, const DryUplinkMessage& in,
                                    const grpc::CallOptions& opts) override {
    return Call<DryUplinkResult>(ctx, "/handler.ApplicationManager/DryUplink", in, opts);
  }
  Result<Application> GetApplication(const grpc::Context& ctx, const ApplicationIdentifier& in,
                                     const grpc::CallOptions& opts) override {
    return Call<Application>(ctx, "/handler.ApplicationManager/GetApplication", in, opts);
  }
  Result<Device> GetDevice(const grpc::Context& ctx, const DeviceIdentifier& in,
                           const grpc::CallOptions& opts) override {
    return Call<Device>(ctx, "/handler.ApplicationManager/GetDevice", in, opts);
  }
  Result<DeviceList> GetDevicesForApplication(const grpc::Context& ctx,
                                              const ApplicationIdentifier& in,
                                              const grpc::CallOptions& opts) override {
    return Call<DeviceList>(ctx, "/handler.ApplicationManager/GetDevicesForApplication", in, opts);
  }
  Result<protobuf::Empty> RegisterApplication(const grpc::Context& ctx,
                                              const ApplicationIdentifier& in,
                                              const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/RegisterApplication", in, opts);
  }
  Result<protobuf::Empty> SetApplication(const grpc::Context& ctx, const Application& in,
                                         const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SetApplication", in, opts);
  }
  Result<protobuf::Empty> SetDevice(const grpc::Context& ctx, const Device& in,
                                    const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SetDevice", in, opts);
  }
  Result<protobuf::Empty> SimulateUplink(const grpc::Context& ctx, const SimulatedUplinkMessage& in,
                                         const grpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SimulateUplink", in, opts);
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

std::unique_ptr<ApplicationManagerClient> NewApplicationManagerClient(grpc::ConnPtr cc) {
  return std::make_unique<ApplicationManagerClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::handler
