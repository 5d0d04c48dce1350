// A network component's discovery record (discovery.Announcement) and the items that say what the
// component serves (discovery.Metadata): a gateway ID, a device-address prefix, an application ID
// or an application EUI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/wire/message.h"
#include "core/dev_addr.h"
#include "core/eui.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// The four variants of a metadata item's choice. The byte strings are raw bytes, present or
// missing: a missing one writes nothing, a present empty one its key and length 0; Equal takes the
// two as equal.
struct Metadata_GatewayID {
  TREVALON_MESSAGE(Metadata_GatewayID)
  std::string GatewayID{};  // written also when empty
};
struct Metadata_DevAddrPrefix {
  TREVALON_MESSAGE(Metadata_DevAddrPrefix)
  std::optional<std::vector<std::uint8_t>> DevAddrPrefix{};  // the 5-byte form of a DevAddrPrefix
};
struct Metadata_AppID {
  TREVALON_MESSAGE(Metadata_AppID)
  std::string AppID{};  // written also when empty
};
struct Metadata_AppEUI {
  TREVALON_MESSAGE(Metadata_AppEUI)
  std::optional<std::vector<std::uint8_t>> AppEUI{};  // the 8 bytes of an AppEUI
};

// The choice "metadata": nothing, or one of the four variants.
using MetadataChoice = std::variant<std::monostate,
                                    Metadata_GatewayID,
                                    Metadata_DevAddrPrefix,
                                    Metadata_AppID,
                                    Metadata_AppEUI>;

struct Metadata {
  TREVALON_MESSAGE(Metadata)
  static constexpr std::string_view kTypeName = "discovery.Metadata";

  MetadataChoice Metadata{};  // the member has the message's name, as the API names it
};

struct Announcement {
  TREVALON_MESSAGE(Announcement)
  static constexpr std::string_view kTypeName = "discovery.Announcement";

  std::string ID{};
  std::string ServiceName{};
  std::string ServiceVersion{};
  std::string Description{};
  std::string Url{};
  bool Public = false;
  std::string NetAddress{};  // host:port addresses joined by ","; the first one is dialled
  std::string PublicKey{};
  std::string Certificate{};  // the component's certificate in PEM
  std::string ApiAddress{};
  std::string MqttAddress{};
  std::string AmqpAddress{};
  wire::List<discovery::Metadata> Metadata{};

  // The metadata items of one kind, in list order. Empty IDs are left out, and so are byte strings
  // that do not read as the wanted value (5 bytes of a prefix, 8 of an EUI).
  std::vector<std::string> AppIDs() const;
  std::vector<std::string> GatewayIDs() const;
  std::vector<core::DevAddrPrefix> DevAddrPrefixes() const;
  std::vector<core::AppEUI> AppEUIs() const;
};

// Getters that work on a missing message: the zero value then.
TREVALON_GET_REF(Metadata, Metadata)
// The variant's member when the choice holds that variant, else the empty text or a missing byte
// string.
TREVALON_GET_CHOICE(Metadata, Metadata, Metadata_GatewayID, GatewayID)
TREVALON_GET_CHOICE(Metadata, Metadata, Metadata_DevAddrPrefix, DevAddrPrefix)
TREVALON_GET_CHOICE(Metadata, Metadata, Metadata_AppID, AppID)
TREVALON_GET_CHOICE(Metadata, Metadata, Metadata_AppEUI, AppEUI)

TREVALON_GET_REF(Announcement, ID)
TREVALON_GET_REF(Announcement, ServiceName)
TREVALON_GET_REF(Announcement, ServiceVersion)
TREVALON_GET_REF(Announcement, Description)
TREVALON_GET_REF(Announcement, Url)
TREVALON_GET_COPY(Announcement, Public)
TREVALON_GET_REF(Announcement, NetAddress)
TREVALON_GET_REF(Announcement, PublicKey)
TREVALON_GET_REF(Announcement, Certificate)
TREVALON_GET_REF(Announcement, ApiAddress)
TREVALON_GET_REF(Announcement, MqttAddress)
TREVALON_GET_REF(Announcement, AmqpAddress)
TREVALON_GET_REF(Announcement, Metadata)

}  // namespace trevalon::api::discovery

extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::Metadata_GatewayID>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::discovery::Metadata_DevAddrPrefix>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::Metadata_AppID>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::Metadata_AppEUI>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::Metadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::discovery::Announcement>;
