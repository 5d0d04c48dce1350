#include "api/handler/status.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::wire {

using handler::internal::kPackage;

template <>
struct SchemaOf<handler::DeviceActivationResponse> {
  using M = handler::DeviceActivationResponse;
  static constexpr auto kValue = MakeSchema<M>(
      "DeviceActivationResponse",
      kPackage,
      Bytes(1, "Payload", &M::Payload),
      OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
      Embedded(11, "DownlinkOption", &M::DownlinkOption, "broker.DownlinkOption"),
      Embedded(23, "ActivationMetadata", &M::ActivationMetadata, "protocol.ActivationMetadata"),
      OptionalMessage(31, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<handler::StatusRequest> {
  static constexpr auto kValue = MakeSchema<handler::StatusRequest>("StatusRequest", kPackage);
};

template <>
struct SchemaOf<handler::Status> {
  using M = handler::Status;
  static constexpr auto kValue =
      MakeSchema<M>("Status",
                    kPackage,
                    Embedded(1, "System", &M::System, "api.SystemStats"),
                    Embedded(2, "Component", &M::Component, "api.ComponentStats"),
                    OptionalMessage(11, "Uplink", &M::Uplink, "api.Rates"),
                    OptionalMessage(12, "Downlink", &M::Downlink, "api.Rates"),
                    OptionalMessage(13, "Activations", &M::Activations, "api.Rates"));
};

template struct Engine<handler::DeviceActivationResponse>;
template struct Engine<handler::StatusRequest>;
template struct Engine<handler::Status>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error DeviceActivationResponse::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(DownlinkOption, "DownlinkOption"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ActivationMetadata, "ActivationMetadata"));
  if (Message) {
    if (Error err = Message->Validate()) {
      return utils::errors::NewErrInvalidArgument("Message", err.Text());
    }
  }
  return Error();
}

namespace internal {

void RegisterStatusMessages() { wire::Register<DeviceActivationResponse, StatusRequest, Status>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
