#include "api/discovery/announcement.h"

#include "api/discovery/init.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using discovery::Announcement;
using discovery::Metadata;
using discovery::Metadata_AppEUI;
using discovery::Metadata_AppID;
using discovery::Metadata_DevAddrPrefix;
using discovery::Metadata_GatewayID;

TREVALON_TABLE(Metadata_GatewayID,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 10, GatewayID, Presence::kAlways));
TREVALON_TABLE(Metadata_DevAddrPrefix,
               discovery::internal::kPackage,
               TREVALON_FIELD(OptionalBytes, 20, DevAddrPrefix, Presence::kWhenPresent));
TREVALON_TABLE(Metadata_AppID,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 30, AppID, Presence::kAlways));
TREVALON_TABLE(Metadata_AppEUI,
               discovery::internal::kPackage,
               TREVALON_FIELD(OptionalBytes, 31, AppEUI, Presence::kWhenPresent));

TREVALON_TABLE(Metadata, discovery::internal::kPackage, TREVALON_ONEOF(Metadata));

TREVALON_TABLE(Announcement,
               discovery::internal::kPackage,
               TREVALON_FIELD(Text, 1, ID),
               TREVALON_FIELD(Text, 2, ServiceName),
               TREVALON_FIELD(Text, 3, ServiceVersion),
               TREVALON_FIELD(Text, 4, Description),
               TREVALON_FIELD(Text, 5, Url),
               TREVALON_FIELD(Bool, 6, Public),
               TREVALON_FIELD(Text, 11, NetAddress),
               TREVALON_FIELD(Text, 12, PublicKey),
               TREVALON_FIELD(Text, 13, Certificate),
               TREVALON_FIELD(Text, 14, ApiAddress),
               TREVALON_FIELD(Text, 15, MqttAddress),
               TREVALON_FIELD(Text, 16, AmqpAddress),
               TREVALON_FIELD(RepeatedMessage, 22, Metadata));

}  // namespace trevalon::api::wire

namespace trevalon::api::discovery {

std::vector<std::string> Announcement::AppIDs() const {
  std::vector<std::string> out;
  for (const discovery::Metadata& m : Metadata) {
    const auto* v = std::get_if<Metadata_AppID>(&m.Metadata);
    if (v != nullptr && !v->AppID.empty()) out.push_back(v->AppID);
  }
  return out;
}

std::vector<std::string> Announcement::GatewayIDs() const {
  std::vector<std::string> out;
  for (const discovery::Metadata& m : Metadata) {
    const auto* v = std::get_if<Metadata_GatewayID>(&m.Metadata);
    if (v != nullptr && !v->GatewayID.empty()) out.push_back(v->GatewayID);
  }
  return out;
}

std::vector<core::DevAddrPrefix> Announcement::DevAddrPrefixes() const {
  std::vector<core::DevAddrPrefix> out;
  for (const discovery::Metadata& m : Metadata) {
    const auto* v = std::get_if<Metadata_DevAddrPrefix>(&m.Metadata);
    if (v == nullptr || !v->DevAddrPrefix) continue;
    core::DevAddrPrefix prefix;
    if (!prefix.Unmarshal(*v->DevAddrPrefix)) out.push_back(prefix);
  }
  return out;
}

std::vector<core::AppEUI> Announcement::AppEUIs() const {
  std::vector<core::AppEUI> out;
  for (const discovery::Metadata& m : Metadata) {
    const auto* v = std::get_if<Metadata_AppEUI>(&m.Metadata);
    if (v == nullptr || !v->AppEUI) continue;
    core::AppEUI eui;
    if (!eui.Unmarshal(*v->AppEUI)) out.push_back(eui);
  }
  return out;
}

namespace internal {

void RegisterAnnouncementMessages() { wire::Register<Metadata, Announcement>(); }

}  // namespace internal
}  // namespace trevalon::api::discovery
