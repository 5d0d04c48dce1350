/*
 * Starts the api package in one guarded step: the errors package first, then the two decoding
 * error values, then the stats messages and the schema file.
 */
#include "api/init.h"

#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::api {

Error ErrInvalidLengthApi;
Error ErrIntOverflowApi;

void Init() {
  static Startup startup;
  startup.Run("api", [] {
    errors::Init();
    wire::SetDecodingErrors(ErrInvalidLengthApi, ErrIntOverflowApi);
    internal::RegisterStatsMessages();
    wire::RegisterFile(kApiFile, schema::CompressedDescriptor(kApiFile));
  });
}

}  // namespace trevalon::api
