// The device manager: an application's device registrations on its handler, listed, read, written
// and deleted through the handler's application manager; and the conversion between the client's
// device records and the handler's device message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/handler/device.h"
#include "app-sdk/device.h"
#include "utils/errors/error.h"

namespace trevalon::sdk {

// Every operation returns the remote call's error unchanged (the deadline error of a call that
// outruns the request timeout included) and logs nothing. Implementations may be used from several
// threads at once.
class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  [[nodiscard]] virtual Error Delete(std::string_view dev_id) = 0;
  // The record, bound to this manager.
  [[nodiscard]] virtual Result<Device> Get(std::string_view dev_id) = 0;
  // The application's records in the order listed; "limit" and "offset" are sent only when not
  // zero, so List(0, 0) asks for everything in one request.
  [[nodiscard]] virtual Result<DeviceList> List(std::uint64_t limit, std::uint64_t offset) = 0;
  // Writes the record under this manager's application: a record of another application gets this
  // one's ID first, in the caller's record too (also when the call then fails). The record is not
  // bound to this manager. Its last-seen time and the used nonces are never written.
  [[nodiscard]] virtual Error Set(Device& device) = 0;
};

// The records of a handler message. The LoRaWAN part, when the message holds one, gives the EUIs,
// the address and keys (absent ones stay absent) and, for a Device, the counters, flags,
// constraints and the last-seen time.
SparseDevice SparseDeviceFromProto(const api::handler::Device& message);
Device DeviceFromProto(const api::handler::Device& message);

// Fills a handler message from a record: the message's own fields, and the LoRaWAN part (made
// empty when the message has none) with the IDs, EUIs, address and keys; a Device adds the
// counters, flags and constraints. The last-seen time and the used nonces are never written.
void ToProto(const SparseDevice& device, api::handler::Device& message);
void ToProto(const Device& device, api::handler::Device& message);

}  // namespace trevalon::sdk
