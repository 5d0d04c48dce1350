#include "api/protocol/lorawan/init.h"

#include "api/init.h"
#include "api/protocol/lorawan/device.h"
#include "api/protocol/lorawan/device_address.h"
#include "core/startup/startup.h"
#include "core/types/init.h"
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
    internal::SetDeviceErrors();
    internal::SetDeviceAddressErrors();
    // The frame messages fill their enumerations' tables and set their own two error values here.
    internal::RegisterDeviceFile();
    internal::RegisterDeviceAddressFile();
    // The frame messages register here, after the device-address file.
  });
}

}  // namespace trevalon::api::protocol::lorawan
