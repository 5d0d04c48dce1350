/*
 * Hands utils::errors::Init to one function-local static Startup that all calls share.
 */
#include "core/types/init.h"

#include "core/startup/startup.h"
#include "utils/errors/errors.h"

namespace trevalon::core {

void Init() {
  static Startup startup;
  startup.Run("core/types", [] { utils::errors::Init(); });
}

}  // namespace trevalon::core
