// The application client: the handle through which a caller reaches one application. It finds the
// application's handler through the discovery server, connects to it over TLS and hands out the
// objects that do the work, which borrow its connections.
#pragma once

#include <memory>
#include <string>

#include "app-sdk/application_manager.h"
#include "app-sdk/config.h"
#include "app-sdk/device_manager.h"
#include "app-sdk/pubsub.h"
#include "utils/errors/error.h"

namespace trevalon::sdk {

// The handler of a client's application as discovery announced it: its ID and the address that
// the client dials (the first announced one).
struct AnnouncedHandler {
  std::string ID;
  std::string Address;
};

// May be used from several threads. Connections are opened on first use: the first operation that
// needs the handler looks the application up on the discovery server, keeps the announcement for
// the client's life and dials the first announced address; a failure leaves no connection, so the
// next operation tries again.
class Client {
 public:
  virtual ~Client() = default;

  // Closes the handler connection, then the discovery connection, then the MQTT connection (which
  // ends every pub/sub object made from it); returns no error. The client can be used again
  // afterwards: the next operation dials the kept announcement's address anew.
  virtual Error Close() = 0;
  // The application manager on the handler connection, or the error of connecting, unchanged.
  [[nodiscard]] virtual Result<std::shared_ptr<HandlerApplicationManager>> ManageApplication() = 0;
  // The device manager on the handler connection, or the error of discovery, of the announcement's
  // TLS settings or of the dial, unchanged.
  [[nodiscard]] virtual Result<std::shared_ptr<DeviceManager>> ManageDevices() = 0;
  // The application's handler as announced; looks the application up on the discovery server when
  // no announcement is kept yet, and fails with that lookup's error.
  [[nodiscard]] virtual Result<AnnouncedHandler> Handler() = 0;
  // A further client of the same configuration for another application; it shares no connection
  // with this one.
  virtual ClientPtr NewClient(std::string app_id, std::string app_access_key) const = 0;
  // Publish and subscribe over the broker that the handler announces, connected on first use
  // (after discovery when the announcement is not known yet). Fails with "vkl-sdk: Handler does
  // not announce MQTT address", the address's error, or the MQTT client's connect error; the next
  // call tries again.
  [[nodiscard]] virtual Result<std::shared_ptr<ApplicationPubSub>> PubSub() = 0;
  // The simulator of one device on the handler connection, or the error of connecting.
  [[nodiscard]] virtual Result<std::shared_ptr<Simulator>> Simulate(std::string dev_id) = 0;
};

}  // namespace trevalon::sdk
