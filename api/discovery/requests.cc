#include "api/discovery/requests.h"

#include "api/discovery/package.h"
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
      MakeSchema<GetServiceRequest>("GetServiceRequest", discovery::internal::kPackage,
                                    Text(1, "ServiceName", &GetServiceRequest::ServiceName))
          .In(discovery::kDiscoveryFile, {2});
};

template <>
struct SchemaOf<GetRequest> {
  static constexpr auto kValue =
      MakeSchema<GetRequest>("GetRequest", discovery::internal::kPackage,
                             Text(1, "ID", &GetRequest::ID),
                             Text(2, "ServiceName", &GetRequest::ServiceName))
          .In(discovery::kDiscoveryFile, {3});
};

template <>
struct SchemaOf<MetadataRequest> {
  static constexpr auto kValue =
      MakeSchema<MetadataRequest>("MetadataRequest", discovery::internal::kPackage,
                                  Text(1, "ID", &MetadataRequest::ID),
                                  Text(2, "ServiceName", &MetadataRequest::ServiceName),
                                  Embedded(12, "Metadata", &MetadataRequest::Metadata))
          .In(discovery::kDiscoveryFile, {4});
};

template <>
struct SchemaOf<AnnouncementsResponse> {
  static constexpr auto kValue =
      MakeSchema<AnnouncementsResponse>(
          "AnnouncementsResponse", discovery::internal::kPackage,
          RepeatedMessage(1, "Services", &AnnouncementsResponse::Services))
          .In(discovery::kDiscoveryFile, {5});
};

template <>
struct SchemaOf<GetByAppIDRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByAppIDRequest>("GetByAppIDRequest", discovery::internal::kPackage,
                                    Text(30, "AppID", &GetByAppIDRequest::AppID))
          .In(discovery::kDiscoveryFile, {6});
};

template <>
struct SchemaOf<GetByGatewayIDRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByGatewayIDRequest>("GetByGatewayIDRequest", discovery::internal::kPackage,
                                        Text(30, "GatewayID", &GetByGatewayIDRequest::GatewayID))
          .In(discovery::kDiscoveryFile, {7});
};

template <>
struct SchemaOf<GetByAppEUIRequest> {
  static constexpr auto kValue =
      MakeSchema<GetByAppEUIRequest>("GetByAppEUIRequest", discovery::internal::kPackage,
                                     Fixed(31, "AppEUI", &GetByAppEUIRequest::AppEUI))
          .In(discovery::kDiscoveryFile, {8});
};

template class Message<GetServiceRequest>;
template class Message<GetRequest>;
template class Message<MetadataRequest>;
template class Message<AnnouncementsResponse>;
template class Message<GetByAppIDRequest>;
template class Message<GetByGatewayIDRequest>;
template class Message<GetByAppEUIRequest>;

}  // namespace trevalon::api::wire

namespace trevalon::api::discovery {

const std::string& GetServiceName(const GetServiceRequest* m) {
  return wire::Get<&GetServiceRequest::ServiceName>(m);
}
const std::string& GetID(const GetRequest* m) { return wire::Get<&GetRequest::ID>(m); }
const std::string& GetServiceName(const GetRequest* m) {
  return wire::Get<&GetRequest::ServiceName>(m);
}
const std::string& GetID(const MetadataRequest* m) { return wire::Get<&MetadataRequest::ID>(m); }
const std::string& GetServiceName(const MetadataRequest* m) {
  return wire::Get<&MetadataRequest::ServiceName>(m);
}
Metadata GetMetadata(const MetadataRequest* m) { return wire::Get<&MetadataRequest::Metadata>(m); }
const std::vector<Announcement>& GetServices(const AnnouncementsResponse* m) {
  return wire::Get<&AnnouncementsResponse::Services>(m);
}
const std::string& GetAppID(const GetByAppIDRequest* m) {
  return wire::Get<&GetByAppIDRequest::AppID>(m);
}
const std::string& GetGatewayID(const GetByGatewayIDRequest* m) {
  return wire::Get<&GetByGatewayIDRequest::GatewayID>(m);
}
core::AppEUI GetAppEUI(const GetByAppEUIRequest* m) {
  return wire::Get<&GetByAppEUIRequest::AppEUI>(m);
}

namespace internal {

void RegisterRequestMessages() {
  wire::Register<GetServiceRequest>();
  wire::Register<GetRequest>();
  wire::Register<MetadataRequest>();
  wire::Register<AnnouncementsResponse>();
  wire::Register<GetByAppIDRequest>();
  wire::Register<GetByGatewayIDRequest>();
  wire::Register<GetByAppEUIRequest>();
}

}  // namespace internal
}  // namespace trevalon::api::discovery
