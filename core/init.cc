/*
 * Runs errors::Init through one function-local static Startup that all calls share.
 */
#include "core/init.h"

#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::core {

void Init() {
  static Startup startup;
  startup.Run("core", [] { errors::Init(); });
}

}  // namespace trevalon::core
