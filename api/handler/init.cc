/*
 * Starts the handler package in one guarded step: dependencies first, then the error values, then
 * the message types and their schema file.
 */
#include "api/handler/init.h"

#include "api/broker/init.h"
#include "api/gateway/init.h"
#include "api/init.h"
#include "api/protobuf/init.h"
#include "api/protocol/init.h"
#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/trace/init.h"
#include "api/wire/registry.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::api::handler {

// The package's message tables hold the addresses of these two values, so filling them in Init()
// reaches every handler decoder.
Error ErrInvalidLengthHandler;
Error ErrIntOverflowHandler;

void Init() {
  static Startup startup;
  startup.Run("api/handler", [] {
    protobuf::Init();
    api::Init();
    broker::Init();
    protocol::Init();
    protocol::lorawan::Init();
    gateway::Init();
    trace::Init();
    errors::Init();

    wire::SetDecodingErrors(ErrInvalidLengthHandler, ErrIntOverflowHandler);

    // The order of these four calls is the registry's order, which must follow the schema.
    internal::RegisterStatusMessages();
    internal::RegisterApplicationMessages();
    internal::RegisterDeviceMessages();
    internal::RegisterDryRunMessages();
    wire::RegisterFile(kHandlerFile, schema::CompressedDescriptor(kHandlerFile));
  });
}

}  // namespace trevalon::api::handler
