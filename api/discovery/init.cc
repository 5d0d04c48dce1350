/*
 * Holds the storage of the two decoding errors and fills it from a start-up that a function-local
 * static object guards against a second run.
 */
#include "api/discovery/init.h"

#include "api/protobuf/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "core/init.h"
#include "shared-utils/grpc/pool/pool.h"
#include "utils/startup/startup.h"

namespace trevalon::api::discovery {

Error ErrInvalidLengthDiscovery;
Error ErrIntOverflowDiscovery;

void Init() {
  static Startup startup;
  startup.Run("api/discovery", [] {
    protobuf::Init();
    rpc::pool::Init();
    core::Init();

    // Filling the globals in place is enough for the message tables, because kPackage holds their
    // addresses and not copies.
    wire::SetDecodingErrors(ErrInvalidLengthDiscovery, ErrIntOverflowDiscovery);

    internal::RegisterAnnouncementMessages();
    internal::RegisterRequestMessages();
    wire::RegisterFile(kDiscoveryFile, schema::CompressedDescriptor(kDiscoveryFile));
  });
}

}  // namespace trevalon::api::discovery
