/*
 * Brings up the packages this one builds on, then gives the six decoding errors their values and
 * registers the three proto files, each with its types before its compressed descriptor.
 */
#include "api/protocol/lorawan/init.h"

#include "api/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/registry.h"
#include "api/wire/wire.h"
#include "core/init.h"
#include "lorawan-phy/init.h"
#include "shared-utils/randomvalues/randomvalues.h"
#include "utils/errors/errors.h"
#include "utils/startup/startup.h"

namespace trevalon::api::protocol::lorawan {

// These six start out as default errors and get their values only when Init() runs, so code that
// needs them earlier must keep their addresses, as kPackage in lorawan.cc does for the last pair.
Error ErrInvalidLengthDevice;
Error ErrIntOverflowDevice;
Error ErrInvalidLengthDeviceAddress;
Error ErrIntOverflowDeviceAddress;
Error ErrInvalidLengthLorawan;
Error ErrIntOverflowLorawan;

void Init() {
  static Startup startup;
  startup.Run("api/protocol/lorawan", [] {
    core::Init();
    randomvalues::Init();
    errors::Init();
    api::Init();
    phy::Init();
    wire::SetDecodingErrors(ErrInvalidLengthDevice, ErrIntOverflowDevice);
    wire::SetDecodingErrors(ErrInvalidLengthDeviceAddress, ErrIntOverflowDeviceAddress);
    wire::SetDecodingErrors(ErrInvalidLengthLorawan, ErrIntOverflowLorawan);
    internal::RegisterDeviceFile();
    wire::RegisterFile(kDeviceFile, schema::CompressedDescriptor(kDeviceFile));
    internal::RegisterDeviceAddressFile();
    wire::RegisterFile(kDeviceAddressFile, schema::CompressedDescriptor(kDeviceAddressFile));
    internal::RegisterLorawanFile();
    wire::RegisterFile(kLorawanFile, schema::CompressedDescriptor(kLorawanFile));
  });
}

}  // namespace trevalon::api::protocol::lorawan
