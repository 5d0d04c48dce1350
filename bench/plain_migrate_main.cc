// plain-migrate: the floor that a migration run is measured against. It takes trevalon's flags
// for a migration of every device and makes the same unary calls on the same network with
// libprotobuf's generated stubs on plain synchronous gRPC channels: per application the handler's
// look-up on the discovery server, then the source's list, and per device the source's get, the
// target's get, the target's set, the target's get that reads the write back (checked as the
// command checks it) and the source's delete. No interceptors, no records, no logging.
//
//   plain-migrate --source-app-id A --target-app-id B --all --source-discovery-server ADDR
//                 --target-discovery-server ADDR --ca FILE
//   (access keys in TREVALON_SOURCE_ACCESS_KEY and TREVALON_TARGET_ACCESS_KEY)
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "api/discovery/discovery.grpc.pb.h"
#include "api/handler/handler.grpc.pb.h"
#include "bench/plain_read_back.h"

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr const char* kClientName = "device-trevalon";
constexpr const char* kClientVersion = "2.0.0";
// The whole listing comes in one answer: 30,000 devices take some 8 MB, twice gRPC's default limit.
constexpr int kMaxReceiveSize = 64 << 20;

struct Flags {
  std::string source_app_id;
  std::string target_app_id;
  std::string source_discovery;
  std::string target_discovery;
  std::string ca;
};

int Fail(const std::string& message) {
  std::cerr << "plain-migrate: " << message << "\n";
  return 1;
}

std::unique_ptr<grpc::ClientContext> CallContext(const std::string& key) {
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + kRequestTimeout);
  ctx->AddMetadata("service-name", kClientName);
  ctx->AddMetadata("service-version", kClientVersion);
  ctx->AddMetadata("net-address", "");
  ctx->AddMetadata("key", key);
  return ctx;
}

// One application's handler, found through its discovery server.
struct App {
  std::string id;
  std::string key;
  std::unique_ptr<handler::ApplicationManager::Stub> manager;
};

std::optional<App> Connect(const std::string& discovery_address,
                           const std::string& ca,
                           const std::string& app_id,
                           const std::string& key) {
  grpc::SslCredentialsOptions discovery_tls;
  discovery_tls.pem_root_certs = ca;
  auto discovery_channel =
      grpc::CreateChannel(discovery_address, grpc::SslCredentials(discovery_tls));
  auto discovery = discovery::Discovery::NewStub(discovery_channel);
  discovery::GetByAppIDRequest lookup;
  lookup.set_app_id(app_id);
  discovery::Announcement announcement;
  auto lookup_ctx = CallContext(key);
  if (auto s = discovery->GetByAppID(lookup_ctx.get(), lookup, &announcement); !s.ok()) {
    std::cerr << "plain-migrate: could not find the handler of " << app_id << ": "
              << s.error_message() << "\n";
    return std::nullopt;
  }
  const std::string& address = announcement.net_address();
  grpc::SslCredentialsOptions handler_tls;
  handler_tls.pem_root_certs = announcement.certificate();
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxReceiveSize);
  auto channel = grpc::CreateCustomChannel(
      address.substr(0, address.find(',')), grpc::SslCredentials(handler_tls), args);
  return App{.id = app_id, .key = key, .manager = handler::ApplicationManager::NewStub(channel)};
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<Flags> ParseFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--all") continue;
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (name == "--source-app-id") {
      flags.source_app_id = value;
    } else if (name == "--target-app-id") {
      flags.target_app_id = value;
    } else if (name == "--source-discovery-server") {
      flags.source_discovery = value;
    } else if (name == "--target-discovery-server") {
      flags.target_discovery = value;
    } else if (name == "--ca") {
      flags.ca = value;
    } else {
      return std::nullopt;
    }
  }
  return flags;
}

}  // namespace

int main(int argc, char** argv) {
  auto flags = ParseFlags(argc, argv);
  if (!flags) return Fail("usage: see the header of bench/plain_migrate_main.cc");
  const char* source_key = std::getenv("TREVALON_SOURCE_ACCESS_KEY");
  const char* target_key = std::getenv("TREVALON_TARGET_ACCESS_KEY");
  if (source_key == nullptr || target_key == nullptr) return Fail("access keys are not set");
  auto ca = ReadFile(flags->ca);
  if (!ca) return Fail("could not read " + flags->ca);

  auto source = Connect(flags->source_discovery, *ca, flags->source_app_id, source_key);
  if (!source) return 1;
  auto target = Connect(flags->target_discovery, *ca, flags->target_app_id, target_key);
  if (!target) return 1;

  handler::ApplicationIdentifier app;
  app.set_app_id(source->id);
  handler::DeviceList list;
  if (auto s =
          source->manager->GetDevicesForApplication(CallContext(source->key).get(), app, &list);
      !s.ok()) {
    return Fail("could not list: " + s.error_message());
  }
  int migrated = 0;
  for (const auto& listed : list.devices()) {
    handler::DeviceIdentifier id;
    id.set_app_id(source->id);
    id.set_dev_id(listed.dev_id());
    handler::Device device;
    if (!source->manager->GetDevice(CallContext(source->key).get(), id, &device).ok()) continue;
    handler::DeviceIdentifier target_id;
    target_id.set_app_id(target->id);
    target_id.set_dev_id(listed.dev_id());
    handler::Device existing;
    if (target->manager->GetDevice(CallContext(target->key).get(), target_id, &existing).ok()) {
      continue;
    }
    device.set_app_id(target->id);
    device.mutable_lorawan_device()->set_app_id(target->id);
    google::protobuf::Empty empty;
    if (!target->manager->SetDevice(CallContext(target->key).get(), device, &empty).ok()) continue;
    handler::Device stored;
    if (!target->manager->GetDevice(CallContext(target->key).get(), target_id, &stored).ok() ||
        !trevalon::bench::HoldsAsWritten(device, stored)) {
      continue;
    }
    if (!source->manager->DeleteDevice(CallContext(source->key).get(), id, &empty).ok()) continue;
    ++migrated;
  }
  std::cout << "Migrated " << migrated << " out of " << list.devices_size() << " devices\n";
  return migrated == list.devices_size() ? 0 : 1;
}
