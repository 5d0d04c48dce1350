#include "api/handler/init.h"

#include "api/handler/package.h"
#include "api/init.h"
#include "api/protobuf/empty.h"
#include "api/protocol/lorawan/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "core/startup/startup.h"
#include "utils/errors/errors.h"

namespace trevalon::api::handler {

Error ErrInvalidLengthHandler;
Error ErrIntOverflowHandler;

void Init() {
  static Startup startup;
  startup.Run("api/handler", [] {
    protobuf::Init();
    api::Init();
    // The broker and protocol packages start here once they are built.
    protocol::lorawan::Init();
    // The trace package starts here once it is built.
    utils::errors::Init();

    wire::SetDecodingErrors(ErrInvalidLengthHandler, ErrIntOverflowHandler);

    // handler.DeviceActivationResponse registers here, first, with the broker's messages.
    internal::RegisterStatusMessages();
    // handler.Status registers here, after StatusRequest, with the statistics messages it carries.
    internal::RegisterApplicationMessages();
    internal::RegisterDeviceMessages();
    internal::RegisterDryRunMessages();
    wire::RegisterFile(kHandlerFile, schema::CompressedDescriptor(kHandlerFile));
  });
}

}  // namespace trevalon::api::handler
