#include "lorawan-phy/init.h"

#include "core/startup/startup.h"
#include "core/types/init.h"
#include "lorawan-phy/crypto.h"
#include "utils/errors/errors.h"

namespace trevalon::phy {

void Init() {
  static Startup startup;
  startup.Run("lorawan-phy", [] {
    utils::errors::Init();
    core::Init();
    internal::FetchAlgorithms();
  });
}

}  // namespace trevalon::phy
