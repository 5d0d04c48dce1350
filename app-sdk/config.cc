/*
 * Builds client configurations and keeps the two process-wide settings they rely on, a version
 * string and a set of dial options. Both live in function-local statics handed out by reference,
 * so a caller's change is seen by later readers. NewConfig and DialOptions go through Init first,
 * which runs the start-ups of the packages used before it builds the options from their
 * interceptors. NewConfig copies the version, so changing it affects only configurations made
 * afterwards.
 */
#include "app-sdk/config.h"

#include <utility>

#include "account-lib/account.h"
#include "api/discovery/init.h"
#include "api/handler/init.h"
#include "api/protobuf/init.h"
#include "shared-utils/grpc/restartstream/restartstream.h"
#include "shared-utils/grpc/rpclog/rpclog.h"
#include "shared-utils/grpc/vklctx/vklctx.h"
#include "shared-utils/random/random.h"
#include "utils/startup/startup.h"

namespace trevalon::sdk {

namespace {

// Gives Init's callback access to the options without going through DialOptions(), which would
// call Init again from inside the running start-up.
rpc::DialOptions& DialOptionsSlot() {
  static rpc::DialOptions options;
  return options;
}

}  // namespace

std::string& ClientVersion() {
  static std::string version = "2.x.x";
  return version;
}

rpc::DialOptions& DialOptions() {
  Init();
  return DialOptionsSlot();
}

void Init() {
  static Startup s;
  s.Run("app-sdk", [] {
    api::handler::Init();
    api::discovery::Init();
    api::protobuf::Init();
    rpc::vklctx::Init();
    rpc::rpclog::Init();
    rpc::restartstream::Init();
    random::Init();
    account::Init();
    DialOptionsSlot() = {
        rpc::WithChainUnaryInterceptor({rpc::rpclog::UnaryClientInterceptor()}),
        rpc::WithChainStreamInterceptor(
            {rpc::restartstream::Interceptor(rpc::restartstream::DefaultSettings),
             rpc::rpclog::StreamClientInterceptor()}),
        rpc::WithBlock(),
    };
  });
}

ClientConfig NewConfig(std::string client_name,
                       std::string account_server_address,
                       std::string discovery_server_address) {
  Init();
  ClientConfig config;
  config.initialized_ = true;
  config.Logger = log::Get();
  // Copied here because the next line moves client_name away; swapping the two would leave the
  // client ID with a moved-from string.
  config.AccountServerClientID = client_name;
  config.ClientName = std::move(client_name);
  config.ClientVersion = ClientVersion();
  config.AccountServerAddress = std::move(account_server_address);
  config.DiscoveryServerAddress = std::move(discovery_server_address);
  config.RequestTimeout = std::chrono::seconds(10);
  config.DialTimeout = std::chrono::seconds(30);
  return config;
}

ClientConfig NewCommunityConfig(std::string client_name) {
  return NewConfig(std::move(client_name),
                   std::string(kCommunityAccountServer),
                   std::string(kCommunityDiscoveryServer));
}

}  // namespace trevalon::sdk
