/*
 * Describes the two application messages to the wire engine and validates them. The tables tie
 * each member to its field number and kind, and the engine works from them; validation looks at
 * AppID alone. RegisterApplicationMessages makes both types known to the registry.
 */
#include "api/handler/application.h"

#include "api/handler/init.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::Application;
using handler::ApplicationIdentifier;

TREVALON_TABLE(ApplicationIdentifier, handler::internal::kPackage, TREVALON_FIELD(Text, 1, AppID));

// The name list sets the comparison order and the numbers set the wire order. If two applications
// differ in both PayloadFormat and Decoder, the comparison reports PayloadFormat, though Decoder
// (2) is encoded before it (6).
TREVALON_TABLE_IN_ORDER(Application,
                        ({"AppID",
                          "PayloadFormat",
                          "Decoder",
                          "Converter",
                          "Validator",
                          "Encoder",
                          "RegisterOnJoinAccessKey"}),
                        handler::internal::kPackage,
                        TREVALON_FIELD(Text, 1, AppID),
                        TREVALON_FIELD(Text, 2, Decoder),
                        TREVALON_FIELD(Text, 3, Converter),
                        TREVALON_FIELD(Text, 4, Validator),
                        TREVALON_FIELD(Text, 5, Encoder),
                        TREVALON_FIELD(Text, 6, PayloadFormat),
                        TREVALON_FIELD(Text, 7, RegisterOnJoinAccessKey));

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error ApplicationIdentifier::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

Error Application::Validate() const { return NotEmptyAndValidID(AppID, "AppID"); }

namespace internal {

void RegisterApplicationMessages() { wire::Register<ApplicationIdentifier, Application>(); }

}  // namespace internal

}  // namespace trevalon::api::handler
