#include "api/discovery/announcement.h"

#include "api/discovery/package.h"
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
  static constexpr auto kValue =
      MakeSchema<Metadata_GatewayID>("Metadata_GatewayID", discovery::internal::kPackage,
                                     Text(10, "GatewayID", &Metadata_GatewayID::GatewayID, true));
};
template <>
struct SchemaOf<Metadata_DevAddrPrefix> {
  static constexpr auto kValue = MakeSchema<Metadata_DevAddrPrefix>(
      "Metadata_DevAddrPrefix", discovery::internal::kPackage,
      OptionalBytes(20, "DevAddrPrefix", &Metadata_DevAddrPrefix::DevAddrPrefix, true));
};
template <>
struct SchemaOf<Metadata_AppID> {
  static constexpr auto kValue =
      MakeSchema<Metadata_AppID>("Metadata_AppID", discovery::internal::kPackage,
                                 Text(30, "AppID", &Metadata_AppID::AppID, true));
};
template <>
struct SchemaOf<Metadata_AppEUI> {
  static constexpr auto kValue =
      MakeSchema<Metadata_AppEUI>("Metadata_AppEUI", discovery::internal::kPackage,
                                  OptionalBytes(31, "AppEUI", &Metadata_AppEUI::AppEUI, true));
};

template class Message<Metadata_GatewayID>;
template class Message<Metadata_DevAddrPrefix>;
template class Message<Metadata_AppID>;
template class Message<Metadata_AppEUI>;

template <>
struct SchemaOf<Metadata> {
  static constexpr auto kValue = MakeSchema<Metadata>("Metadata", discovery::internal::kPackage,
                                                      Oneof("Metadata", &Metadata::Metadata))
                                     .In(discovery::kDiscoveryFile, {0});
};

template <>
struct SchemaOf<Announcement> {
  static constexpr auto kValue =
      MakeSchema<Announcement>(
          "Announcement", discovery::internal::kPackage, Text(1, "ID", &Announcement::ID),
          Text(2, "ServiceName", &Announcement::ServiceName),
          Text(3, "ServiceVersion", &Announcement::ServiceVersion),
          Text(4, "Description", &Announcement::Description), Text(5, "Url", &Announcement::Url),
          Bool(6, "Public", &Announcement::Public),
          Text(11, "NetAddress", &Announcement::NetAddress),
          Text(12, "PublicKey", &Announcement::PublicKey),
          Text(13, "Certificate", &Announcement::Certificate),
          Text(14, "ApiAddress", &Announcement::ApiAddress),
          Text(15, "MqttAddress", &Announcement::MqttAddress),
          Text(16, "AmqpAddress", &Announcement::AmqpAddress),
          RepeatedMessage(22, "Metadata", &Announcement::Metadata))
          .In(discovery::kDiscoveryFile, {1});
};

template class Message<Metadata>;
template class Message<Announcement>;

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

const MetadataChoice& GetMetadata(const Metadata* m) { return wire::Get<&Metadata::Metadata>(m); }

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

const std::string& GetID(const Announcement* m) { return wire::Get<&Announcement::ID>(m); }
const std::string& GetServiceName(const Announcement* m) {
  return wire::Get<&Announcement::ServiceName>(m);
}
const std::string& GetServiceVersion(const Announcement* m) {
  return wire::Get<&Announcement::ServiceVersion>(m);
}
const std::string& GetDescription(const Announcement* m) {
  return wire::Get<&Announcement::Description>(m);
}
const std::string& GetUrl(const Announcement* m) { return wire::Get<&Announcement::Url>(m); }
bool GetPublic(const Announcement* m) { return wire::Get<&Announcement::Public>(m); }
const std::string& GetNetAddress(const Announcement* m) {
  return wire::Get<&Announcement::NetAddress>(m);
}
const std::string& GetPublicKey(const Announcement* m) {
  return wire::Get<&Announcement::PublicKey>(m);
}
const std::string& GetCertificate(const Announcement* m) {
  return wire::Get<&Announcement::Certificate>(m);
}
const std::string& GetApiAddress(const Announcement* m) {
  return wire::Get<&Announcement::ApiAddress>(m);
}
const std::string& GetMqttAddress(const Announcement* m) {
  return wire::Get<&Announcement::MqttAddress>(m);
}
const std::string& GetAmqpAddress(const Announcement* m) {
  return wire::Get<&Announcement::AmqpAddress>(m);
}
const std::vector<Metadata>& GetMetadata(const Announcement* m) {
  return wire::Get<&Announcement::Metadata>(m);
}

namespace internal {

void RegisterAnnouncementMessages() {
  wire::Register<Metadata>();
  wire::Register<Announcement>();
}

}  // namespace internal
}  // namespace trevalon::api::discovery
