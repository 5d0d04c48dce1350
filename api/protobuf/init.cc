#include "api/protobuf/init.h"

#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "utils/startup/startup.h"

namespace trevalon::api::protobuf {

Error ErrInvalidLengthEmpty;
Error ErrIntOverflowEmpty;

void Init() {
  static Startup startup;
  startup.Run("api/protobuf", [] {
    wire::SetDecodingErrors(ErrInvalidLengthEmpty, ErrIntOverflowEmpty);
    internal::RegisterEmptyMessages();
    // The runtime's own file; registered here only when the build embeds its descriptor.
    if (auto compressed = schema::CompressedDescriptor(kEmptyFile); !compressed.empty()) {
      wire::RegisterFile(kEmptyFile, compressed);
    }
  });
}

}  // namespace trevalon::api::protobuf
