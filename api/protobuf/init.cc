#include "api/protobuf/init.h"

#include "api/wire/wire.h"
#include "core/startup/startup.h"

namespace trevalon::api::protobuf {

Error ErrInvalidLengthEmpty;
Error ErrIntOverflowEmpty;

void Init() {
  static Startup startup;
  startup.Run("api/protobuf", [] {
    wire::SetDecodingErrors(ErrInvalidLengthEmpty, ErrIntOverflowEmpty);
    internal::RegisterEmptyMessages();
  });
}

}  // namespace trevalon::api::protobuf
