#include "api/protocol/lorawan/init.h"

#include "api/init.h"
#include "api/protocol/lorawan/device.h"
#include "api/protocol/lorawan/device_address.h"
#include "api/protocol/lorawan/lorawan.h"
#include "core/startup/startup.h"
#include "core/types/init.h"
#include "lorawan-phy/init.h"
#include "utils/errors/errors.h"
#include "utils/random/random.h"

namespace trevalon::api::protocol::lorawan {

void Init() {
  static Startup startup;
  startup.Run("api/protocol/lorawan", [] {
    core::Init();
    utils::random::Init();
    utils::errors::Init();
    api::Init();
    phy::Init();
    internal::SetDeviceErrors();
    internal::SetDeviceAddressErrors();
    internal::SetLorawanErrors();
    internal::RegisterDeviceFile();
    internal::RegisterDeviceAddressFile();
    internal::RegisterLorawanFile();
  });
}

}  // namespace trevalon::api::protocol::lorawan
