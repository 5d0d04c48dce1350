#include "api/init.h"

#include "api/validation_internal.h"
#include "core/startup/startup.h"
#include "utils/errors/errors.h"

namespace trevalon::api {

void Init() {
  static Startup startup;
  startup.Run("api", [] {
    utils::errors::Init();
    // The statistics messages set their two decoding error values here, before the ID pattern.
    internal::CompileIDPattern();
    // The statistics messages register here, right after the ID pattern: first the nine message
    // types, then the compressed descriptor of api/api.proto.
  });
}

}  // namespace trevalon::api
