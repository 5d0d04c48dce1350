#include "api/gateway/init.h"

#include "api/gateway/gateway.h"
#include "api/protocol/lorawan/init.h"
#include "core/startup/startup.h"
#include "utils/errors/errors.h"
#include "utils/random/random.h"

namespace trevalon::api::gateway {

void Init() {
  static Startup startup;
  startup.Run("api/gateway", [] {
    protocol::lorawan::Init();
    utils::random::Init();
    utils::errors::Init();
    internal::SetGatewayErrors();
    internal::RegisterGatewayMessages();
  });
}

}  // namespace trevalon::api::gateway
