// The requests and replies of the discovery service besides the announcement itself: listing by
// service, getting one component, adding and deleting metadata, and the three lookups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/discovery/announcement.h"
#include "api/wire/message.h"
#include "core/types/eui.h"

namespace trevalon::api::discovery {

struct GetServiceRequest : wire::Message<GetServiceRequest> {
  static constexpr std::string_view kTypeName = "discovery.GetServiceRequest";

  std::string ServiceName;
};

struct GetRequest : wire::Message<GetRequest> {
  static constexpr std::string_view kTypeName = "discovery.GetRequest";

  std::string ID;
  std::string ServiceName;
};

struct MetadataRequest : wire::Message<MetadataRequest> {
  static constexpr std::string_view kTypeName = "discovery.MetadataRequest";

  std::string ID;
  std::string ServiceName;
  discovery::Metadata Metadata;  // part of the request: always written, also with an empty choice
};

struct AnnouncementsResponse : wire::Message<AnnouncementsResponse> {
  static constexpr std::string_view kTypeName = "discovery.AnnouncementsResponse";

  std::vector<Announcement> Services;
};

struct GetByAppIDRequest : wire::Message<GetByAppIDRequest> {
  static constexpr std::string_view kTypeName = "discovery.GetByAppIDRequest";

  std::string AppID;  // field 30
};

struct GetByGatewayIDRequest : wire::Message<GetByGatewayIDRequest> {
  static constexpr std::string_view kTypeName = "discovery.GetByGatewayIDRequest";

  std::string GatewayID;  // field 30
};

struct GetByAppEUIRequest : wire::Message<GetByAppEUIRequest> {
  static constexpr std::string_view kTypeName = "discovery.GetByAppEUIRequest";

  core::AppEUI AppEUI;  // field 31, always written, also when zero
};

// Getters that work on a missing message: the zero value then.
const std::string& GetServiceName(const GetServiceRequest* m);
const std::string& GetID(const GetRequest* m);
const std::string& GetServiceName(const GetRequest* m);
const std::string& GetID(const MetadataRequest* m);
const std::string& GetServiceName(const MetadataRequest* m);
// A copy of the metadata; one with an empty choice for a missing message.
Metadata GetMetadata(const MetadataRequest* m);
const std::vector<Announcement>& GetServices(const AnnouncementsResponse* m);
const std::string& GetAppID(const GetByAppIDRequest* m);
const std::string& GetGatewayID(const GetByGatewayIDRequest* m);
core::AppEUI GetAppEUI(const GetByAppEUIRequest* m);

}  // namespace trevalon::api::discovery

extern template class trevalon::api::wire::Message<trevalon::api::discovery::GetServiceRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::GetRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::MetadataRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::AnnouncementsResponse>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::GetByAppIDRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::GetByGatewayIDRequest>;
extern template class trevalon::api::wire::Message<trevalon::api::discovery::GetByAppEUIRequest>;
