#include "api/broker/init.h"

#include "api/broker/broker.h"
#include "api/gateway/init.h"
#include "api/init.h"
#include "api/protobuf/empty.h"
#include "api/protocol/init.h"
#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/trace/init.h"
#include "api/wire/registry.h"
#include "core/startup/startup.h"
#include "core/types/init.h"
#include "utils/errors/errors.h"
#include "utils/random/random.h"

namespace trevalon::api::broker {

void Init() {
  static Startup startup;
  startup.Run("api/broker", [] {
    protobuf::Init();
    api::Init();
    protocol::Init();
    gateway::Init();
    trace::Init();
    core::Init();
    protocol::lorawan::Init();
    utils::random::Init();
    utils::errors::Init();
    internal::SetBrokerErrors();
    internal::RegisterBrokerMessages();
    wire::RegisterFile(kBrokerFile, schema::CompressedDescriptor(kBrokerFile));
  });
}

}  // namespace trevalon::api::broker
