#include "api/handler/status.h"

#include "api/handler/package.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

template <>
struct SchemaOf<handler::StatusRequest> {
  static constexpr auto kValue =
      MakeSchema<handler::StatusRequest>("StatusRequest", handler::internal::kPackage);
};

template struct Engine<handler::StatusRequest>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler::internal {

void RegisterStatusMessages() { wire::Register<StatusRequest>(); }

}  // namespace trevalon::api::handler::internal
