#include "api/protocol/init.h"

#include "api/protocol/lorawan/init.h"
#include "api/protocol/protocol.h"
#include "core/startup/startup.h"

namespace trevalon::api::protocol {

void Init() {
  static Startup startup;
  startup.Run("api/protocol", [] {
    lorawan::Init();
    internal::SetProtocolErrors();
    internal::RegisterProtocolMessages();
  });
}

}  // namespace trevalon::api::protocol
