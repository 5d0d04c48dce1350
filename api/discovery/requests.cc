/*
 * Gives the wire engine one table per request or reply, each row pairing a field kind and number
 * with a struct member, and registers the types for the package's start-up. The tables sit in the
 * wire namespace, which is why the message names are imported there first.
 */
#include "api/discovery/requests.h"

#include "api/discovery/init.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using discovery::AnnouncementsResponse;
using discovery::GetByAppEUIRequest;
using discovery::GetByAppIDRequest;
using discovery::GetByGatewayIDRequest;
using discovery::GetRequest;
using discovery::GetServiceRequest;
using discovery::MetadataRequest;

TREVALON_TABLE(GetServiceRequest,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 1, ServiceName));

TREVALON_TABLE(GetRequest,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 1, ID),
               TREVALON_FIELD(Text, 2, ServiceName));

// Embedded differs from a text field in that it is written even when nothing is set: an empty
// Metadata still yields 62 00.
TREVALON_TABLE(MetadataRequest,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 1, ID),
               TREVALON_FIELD(Text, 2, ServiceName),
               TREVALON_FIELD(Embedded, 12, Metadata));

TREVALON_TABLE(AnnouncementsResponse,
               discovery::internal::kPackage,
               TREVALON_FIELD(RepeatedMessage, 1, Services));

TREVALON_TABLE(GetByAppIDRequest, discovery::internal::kPackage, TREVALON_FIELD(Text, 30, AppID));

// AppID above has the same number and kind, so the two lookups encode alike and only the called
// method tells them apart.
TREVALON_TABLE(GetByGatewayIDRequest,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 30, GatewayID));

TREVALON_TABLE(GetByAppEUIRequest,
               discovery::internal::kPackage,
               TREVALON_FIELD(Fixed, 31, AppEUI));

}  // namespace trevalon::api::wire

namespace trevalon::api::discovery {

namespace internal {

// The list order has to follow the schema, because the start-up test checks the registered order
// against it; a new message goes in at its schema position.
void RegisterRequestMessages() {
  wire::Register<GetServiceRequest,
                 GetRequest,
                 MetadataRequest,
                 AnnouncementsResponse,
                 GetByAppIDRequest,
                 GetByGatewayIDRequest,
                 GetByAppEUIRequest>();
}

}  // namespace internal
}  // namespace trevalon::api::discovery
