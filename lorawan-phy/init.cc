/*
 * Starts the error and core libraries that the codec builds on, errors first.
 */
#include "lorawan-phy/init.h"

#include "core/init.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::phy {

void Init() {
  static Startup startup;
  startup.Run("lorawan-phy", [] {
    errors::Init();
    core::Init();
  });
}

}  // namespace trevalon::phy
