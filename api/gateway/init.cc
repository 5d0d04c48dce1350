/*
 * Starts the gateway package once per process: first the packages it depends on, then its error
 * values, then the registrations of its messages and its file descriptor.
 */
#include "api/gateway/init.h"

#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "shared-utils/randomvalues/randomvalues.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::api::gateway {

// Both stay default-constructed until Init() fills them, so compare against them only afterwards.
Error ErrInvalidLengthGateway;
Error ErrIntOverflowGateway;

void Init() {
  static Startup startup;
  startup.Run("api/gateway", [] {
    protocol::lorawan::Init();
    randomvalues::Init();
    errors::Init();
    wire::SetDecodingErrors(ErrInvalidLengthGateway, ErrIntOverflowGateway);
    internal::SetGatewayErrors();
    internal::RegisterGatewayMessages();
    wire::RegisterFile(kGatewayFile, schema::CompressedDescriptor(kGatewayFile));
  });
}

}  // namespace trevalon::api::gateway
