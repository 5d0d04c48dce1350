/*
 * Defines the field tables that the wire engine uses for the activation response and the status
 * messages, along with the response's validation and the registration of all three types.
 */
#include "api/handler/status.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::wire {

using handler::internal::kPackage;

// The numbers are wire field numbers and must stay as they are. Embedded fields are written even
// when empty, an OptionalMessage only when present.
TREVALON_TABLE(handler::DeviceActivationResponse,
               kPackage,
               TREVALON_FIELD(Bytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(Embedded, 11, DownlinkOption),
               TREVALON_FIELD(Embedded, 23, ActivationMetadata),
               TREVALON_FIELD(OptionalMessage, 31, Trace));

TREVALON_TABLE(handler::StatusRequest, kPackage);

TREVALON_TABLE(handler::Status,
               kPackage,
               TREVALON_FIELD(Embedded, 1, System),
               TREVALON_FIELD(Embedded, 2, Component),
               TREVALON_FIELD(OptionalMessage, 11, Uplink),
               TREVALON_FIELD(OptionalMessage, 12, Downlink),
               TREVALON_FIELD(OptionalMessage, 13, Activations));

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error DeviceActivationResponse::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(DownlinkOption, "DownlinkOption"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ActivationMetadata, "ActivationMetadata"));
  // An absent frame is valid. A failure is wrapped by its text, giving for example "Message not
  // valid: Protocol not valid: can not be empty".
  if (Message) {
    if (Error err = Message->Validate()) {
      return errors::NewErrInvalidArgument("Message", err.Text());
    }
  }
  return Error();
}

namespace internal {

// The types are listed in schema order, which the registry keeps.
void RegisterStatusMessages() { wire::Register<DeviceActivationResponse, StatusRequest, Status>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
