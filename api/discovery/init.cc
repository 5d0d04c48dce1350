#include "api/discovery/init.h"

#include "api/pool/pool.h"
#include "api/protobuf/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "core/startup/startup.h"
#include "core/types/init.h"

namespace trevalon::api::discovery {

Error ErrInvalidLengthDiscovery;
Error ErrIntOverflowDiscovery;

void Init() {
  static Startup startup;
  startup.Run("api/discovery", [] {
    protobuf::Init();
    pool::Init();
    core::Init();

    wire::SetDecodingErrors(ErrInvalidLengthDiscovery, ErrIntOverflowDiscovery);

    internal::RegisterAnnouncementMessages();
    internal::RegisterRequestMessages();
    wire::RegisterFile(kDiscoveryFile, schema::CompressedDescriptor(kDiscoveryFile));
  });
}

}  // namespace trevalon::api::discovery
