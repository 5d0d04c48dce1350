#include "api/init.h"

#include "api/stats.h"
#include "api/validation_internal.h"
#include "core/startup/startup.h"
#include "utils/errors/errors.h"

namespace trevalon::api {

void Init() {
  static Startup startup;
  startup.Run("api", [] {
    utils::errors::Init();
    internal::SetStatsErrors();
    internal::CompileIDPattern();
    internal::RegisterStatsMessages();
  });
}

}  // namespace trevalon::api
