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

template <>
struct SchemaOf<Metadata_GatewayID> {
  static constexpr auto kValue = MakeSchema<Metadata_GatewayID>(
      "Metadata_GatewayID",
      discovery::internal::kPackage,
      Text(10, "GatewayID", &Metadata_GatewayID::GatewayID, Presence::kAlways));
};
template <>
struct SchemaOf<Metadata_DevAddrPrefix> {
  static constexpr auto kValue = MakeSchema<Metadata_DevAddrPrefix>(
      "Metadata_DevAddrPrefix",
      discovery::internal::kPackage,
      OptionalBytes(
          20, "DevAddrPrefix", &Metadata_DevAddrPrefix::DevAddrPrefix, Presence::kWhenPresent));
};
template <>
struct SchemaOf<Metadata_AppID> {
  static constexpr auto kValue =
      MakeSchema<Metadata_AppID>("Metadata_AppID",
                                 discovery::internal::kPackage,
                                 Text(30, "AppID", &Metadata_AppID::AppID, Presence::kAlways));
};
template <>
struct SchemaOf<Metadata_AppEUI> {
  static constexpr auto kValue = MakeSchema<Metadata_AppEUI>(
      "Metadata_AppEUI",
      discovery::internal::kPackage,
      OptionalBytes(31, "AppEUI", &Metadata_AppEUI::AppEUI, Presence::kWhenPresent));
};

template struct Engine<Metadata_GatewayID>;
template struct Engine<Metadata_DevAddrPrefix>;
template struct Engine<Metadata_AppID>;
template struct Engine<Metadata_AppEUI>;

template <>
struct SchemaOf<Metadata> {
  static constexpr auto kValue = MakeSchema<Metadata>(
      "Metadata", discovery::internal::kPackage, Oneof("Metadata", &Metadata::Metadata));
};

template <>
struct SchemaOf<Announcement> {
  static constexpr auto kValue =
      MakeSchema<Announcement>("Announcement",
                               discovery::internal::kPackage,
                               Text(1, "ID", &Announcement::ID),
                               Text(2, "ServiceName", &Announcement::ServiceName),
                               Text(3, "ServiceVersion", &Announcement::ServiceVersion),
                               Text(4, "Description", &Announcement::Description),
                               Text(5, "Url", &Announcement::Url),
                               Bool(6, "Public", &Announcement::Public),
                               Text(11, "NetAddress", &Announcement::NetAddress),
                               Text(12, "PublicKey", &Announcement::PublicKey),
                               Text(13, "Certificate", &Announcement::Certificate),
                               Text(14, "ApiAddress", &Announcement::ApiAddress),
                               Text(15, "MqttAddress", &Announcement::MqttAddress),
                               Text(16, "AmqpAddress", &Announcement::AmqpAddress),
                               RepeatedMessage(22, "Metadata", &Announcement::Metadata));
};

template struct Engine<Metadata>;
template struct Engine<Announcement>;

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

std::string GetGatewayID(const Metadata* m) {
  const auto* v = std::get_if<Metadata_GatewayID>(&GetMetadata(m));
  return v == nullptr ? std::string() : v->GatewayID;
}
std::optional<std::vector<std::uint8_t>> GetDevAddrPrefix(const Metadata* m) {
  const auto* v = std::get_if<Metadata_DevAddrPrefix>(&GetMetadata(m));
  return v == nullptr ? std::nullopt : v->DevAddrPrefix;
}
std::string GetAppID(const Metadata* m) {
  const auto* v = std::get_if<Metadata_AppID>(&GetMetadata(m));
  return v == nullptr ? std::string() : v->AppID;
}
std::optional<std::vector<std::uint8_t>> GetAppEUI(const Metadata* m) {
  const auto* v = std::get_if<Metadata_AppEUI>(&GetMetadata(m));
  return v == nullptr ? std::nullopt : v->AppEUI;
}

namespace internal {

void RegisterAnnouncementMessages() { wire::Register<Metadata, Announcement>(); }

}  // namespace internal
}  // namespace trevalon::api::discovery
