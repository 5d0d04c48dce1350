#include "api/handler/application_manager_client.h"

#include "shared-utils/grpc/conn/invoke.h"

namespace trevalon::api::handler {
namespace {

class ApplicationManagerClientImpl final : public ApplicationManagerClient {
 public:
  explicit ApplicationManagerClientImpl(rpc::ConnPtr cc) : cc_(std::move(cc)) {}

  Result<protobuf::Empty> DeleteApplication(const context::Context& ctx,
                                            const ApplicationIdentifier& in,
                                            const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/DeleteApplication", in, opts);
  }
  Result<protobuf::Empty> DeleteDevice(const context::Context& ctx,
                                       const DeviceIdentifier& in,
                                       const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/DeleteDevice", in, opts);
  }
  Result<DryDownlinkResult> DryDownlink(const context::Context& ctx,
                                        const DryDownlinkMessage& in,
                                        const rpc::CallOptions& opts) override {
    return Call<DryDownlinkResult>(ctx, "/handler.ApplicationManager/DryDownlink", in, opts);
  }
  Result<DryUplinkResult> DryUplink(const context::Context& ctx,
                                    const DryUplinkMessage& in,
                                    const rpc::CallOptions& opts) override {
    return Call<DryUplinkResult>(ctx, "/handler.ApplicationManager/DryUplink", in, opts);
  }
  Result<Application> GetApplication(const context::Context& ctx,
                                     const ApplicationIdentifier& in,
                                     const rpc::CallOptions& opts) override {
    return Call<Application>(ctx, "/handler.ApplicationManager/GetApplication", in, opts);
  }
  Result<Device> GetDevice(const context::Context& ctx,
                           const DeviceIdentifier& in,
                           const rpc::CallOptions& opts) override {
    return Call<Device>(ctx, "/handler.ApplicationManager/GetDevice", in, opts);
  }
  Result<DeviceList> GetDevicesForApplication(const context::Context& ctx,
                                              const ApplicationIdentifier& in,
                                              const rpc::CallOptions& opts) override {
    return Call<DeviceList>(ctx, "/handler.ApplicationManager/GetDevicesForApplication", in, opts);
  }
  Result<protobuf::Empty> RegisterApplication(const context::Context& ctx,
                                              const ApplicationIdentifier& in,
                                              const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/RegisterApplication", in, opts);
  }
  Result<protobuf::Empty> SetApplication(const context::Context& ctx,
                                         const Application& in,
                                         const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SetApplication", in, opts);
  }
  Result<protobuf::Empty> SetDevice(const context::Context& ctx,
                                    const Device& in,
                                    const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SetDevice", in, opts);
  }
  Result<protobuf::Empty> SimulateUplink(const context::Context& ctx,
                                         const SimulatedUplinkMessage& in,
                                         const rpc::CallOptions& opts) override {
    return Call<protobuf::Empty>(ctx, "/handler.ApplicationManager/SimulateUplink", in, opts);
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

std::unique_ptr<ApplicationManagerClient> NewApplicationManagerClient(rpc::ConnPtr cc) {
  return std::make_unique<ApplicationManagerClientImpl>(std::move(cc));
}

}  // namespace trevalon::api::handler
