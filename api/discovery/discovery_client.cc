#include "api/discovery/discovery_client.h"

#include "api/discovery/init.h"
#include "api/pool/pool.h"
#include "api/protobuf/init.h"
#include "core/startup/startup.h"

namespace trevalon::api::discovery {

void Init() {
  static Startup startup;
  startup.Run("api/discovery", [] {
    protobuf::Init();
    pool::Init();
    InitMessages();
  });
}

std::unique_ptr<DiscoveryClient> NewDiscoveryClient(rpc::ConnPtr cc) {
  return std::make_unique<DiscoveryClient>(std::move(cc));
}

}  // namespace trevalon::api::discovery
