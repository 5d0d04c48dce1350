// The requests and replies of the discovery service besides the announcement itself: listing by
// service, getting one component, adding and deleting metadata, and the lookups by AppID, gateway
// ID and AppEUI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/discovery/announcement.h"
#include "api/wire/message.h"
#include "core/eui.h"

namespace trevalon::api::discovery {

struct GetServiceRequest {
  TREVALON_MESSAGE(GetServiceRequest)
  static constexpr std::string_view kTypeName = "discovery.GetServiceRequest";

  std::string ServiceName{};
};

struct GetRequest {
  TREVALON_MESSAGE(GetRequest)
  static constexpr std::string_view kTypeName = "discovery.GetRequest";

  std::string ID{};
  std::string ServiceName{};
};

struct MetadataRequest {
  TREVALON_MESSAGE(MetadataRequest)
  static constexpr std::string_view kTypeName = "discovery.MetadataRequest";

  std::string ID{};
  std::string ServiceName{};
  discovery::Metadata Metadata{};  // part of the request: always written, also with an empty choice
};

struct AnnouncementsResponse {
  TREVALON_MESSAGE(AnnouncementsResponse)
  static constexpr std::string_view kTypeName = "discovery.AnnouncementsResponse";

  wire::List<Announcement> Services{};
};

struct GetByAppIDRequest {
  TREVALON_MESSAGE(GetByAppIDRequest)
  static constexpr std::string_view kTypeName = "discovery.GetByAppIDRequest";

  std::string AppID{};  // field 30
};

struct GetByGatewayIDRequest {
  TREVALON_MESSAGE(GetByGatewayIDRequest)
  static constexpr std::string_view kTypeName = "discovery.GetByGatewayIDRequest";

  std::string GatewayID{};  // field 30
};

struct GetByAppEUIRequest {
  TREVALON_MESSAGE(GetByAppEUIRequest)
  static constexpr std::string_view kTypeName = "discovery.GetByAppEUIRequest";

  core::AppEUI AppEUI{};  // field 31, always written, also when zero
};

// Getters that work on a missing message: the zero value then.
TREVALON_GET_REF(GetServiceRequest, ServiceName)
TREVALON_GET_REF(GetRequest, ID)
TREVALON_GET_REF(GetRequest, ServiceName)
TREVALON_GET_REF(MetadataRequest, ID)
TREVALON_GET_REF(MetadataRequest, ServiceName)
// A copy of the metadata; one with an empty choice for a missing message.
TREVALON_GET_COPY(MetadataRequest, Metadata)
TREVALON_GET_REF(AnnouncementsResponse, Services)
TREVALON_GET_REF(GetByAppIDRequest, AppID)
TREVALON_GET_REF(GetByGatewayIDRequest, GatewayID)
TREVALON_GET_COPY(GetByAppEUIRequest, AppEUI)

}  // namespace trevalon::api::discovery

extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::GetServiceRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::GetRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::MetadataRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::AnnouncementsResponse>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::GetByAppIDRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::GetByGatewayIDRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::GetByAppEUIRequest>;
