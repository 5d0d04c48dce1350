#include "api/broker/init.h"

#include "api/broker/broker.h"
#include "api/gateway/init.h"
#include "api/init.h"
#include "api/protobuf/init.h"
#include "api/protocol/init.h"
#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/trace/init.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "core/init.h"
#include "shared-utils/randomvalues/randomvalues.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::api::broker {

Error ErrInvalidLengthBroker;
Error ErrIntOverflowBroker;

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
    randomvalues::Init();
    errors::Init();
    wire::SetDecodingErrors(ErrInvalidLengthBroker, ErrIntOverflowBroker);
    internal::RegisterBrokerMessages();
    wire::RegisterFile(kBrokerFile, schema::CompressedDescriptor(kBrokerFile));
  });
}

}  // namespace trevalon::api::broker
