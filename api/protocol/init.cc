/*
 * Starts the protocol package under one function-local Startup, so repeated Init() calls share a
 * single run: LoRaWAN first, then the error values, the envelope messages and last their file.
 */
#include "api/protocol/init.h"

#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "utils/startup/startup.h"

namespace trevalon::api::protocol {

Error ErrInvalidLengthProtocol;
Error ErrIntOverflowProtocol;

void Init() {
  static Startup startup;
  startup.Run("api/protocol", [] {
    lorawan::Init();
    wire::SetDecodingErrors(ErrInvalidLengthProtocol, ErrIntOverflowProtocol);
    internal::RegisterProtocolMessages();
    wire::RegisterFile(kProtocolFile, schema::CompressedDescriptor(kProtocolFile));
  });
}

}  // namespace trevalon::api::protocol
