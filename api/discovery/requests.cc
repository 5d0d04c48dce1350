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

template <>
struct SchemaOf<GetServiceRequest> {
  static constexpr auto kValue =
      MakeSchema<GetServiceRequest>("GetServiceRequest",
                                    discovery::internal::kPackage,
                                    Text(1, "ServiceName", &GetServiceRequest::ServiceName));
};

template <>
struct SchemaOf<GetRequest> {
  static constexpr auto kValue =
      MakeSchema<GetRequest>("GetRequest",
                             discovery::internal::kPackage,
                             Text(1, "ID", &GetRequest::ID),
                             Text(2, "ServiceName", &GetRequest::ServiceName));
};

template <>
struct SchemaOf<MetadataRequest> {
  static constexpr auto kValue =
      MakeSchema<MetadataRequest>("MetadataRequest",
                                  discovery::internal::kPackage,
                                  Text(1, "ID", &MetadataRequest::ID),
                                  Text(2, "ServiceName", &MetadataRequest::ServiceName),
                                  Embedded(12, "Metadata", &MetadataRequest::Metadata));
};

template <>
struct SchemaOf<AnnouncementsResponse> {
  static constexpr auto kValue = MakeSchema<AnnouncementsResponse>(
      "AnnouncementsResponse",
      discovery::internal::kPackage,
      RepeatedMessage(1, "Services", &AnnouncementsResponse::Services));
};

template <>
struct SchemaOf<GetByAppIDRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByAppIDRequest>("GetByAppIDRequest",
                                    discovery::internal::kPackage,
                                    Text(30, "AppID", &GetByAppIDRequest::AppID));
};

template <>
struct SchemaOf<GetByGatewayIDRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByGatewayIDRequest>("GetByGatewayIDRequest",
                                        discovery::internal::kPackage,
                                        Text(30, "GatewayID", &GetByGatewayIDRequest::GatewayID));
};

template <>
struct SchemaOf<GetByAppEUIRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByAppEUIRequest>("GetByAppEUIRequest",
                                     discovery::internal::kPackage,
                                     Fixed(31, "AppEUI", &GetByAppEUIRequest::AppEUI));
};

template struct Engine<GetServiceRequest>;
template struct Engine<GetRequest>;
template struct Engine<MetadataRequest>;
template struct Engine<AnnouncementsResponse>;
template struct Engine<GetByAppIDRequest>;
template struct Engine<GetByGatewayIDRequest>;
template struct Engine<GetByAppEUIRequest>;

}  // namespace trevalon::api::wire

namespace trevalon::api::discovery {

namespace internal {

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
