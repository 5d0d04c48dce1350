// The JSON records of the application traffic over MQTT: uplink and downlink messages, activations
// and their metadata. Each record writes one JSON object with its keys in a fixed order, leaving
// out the keys marked to be left out when zero.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/json_time.h"
#include "core/payload_fields.h"
#include "utils/errors/error.h"

namespace trevalon::core {

namespace json {
template <class R>
struct Field;
}  // namespace json

// When a downlink is to be sent; passed on as given.
using ScheduleType = std::string;

// A location. Its keys are written inline in the record that holds it:
// "latitude", "longitude", "altitude", "location_accuracy", "location_source", each when not zero.
struct LocationMetadata {
  float Latitude = 0;
  float Longitude = 0;
  std::int32_t Altitude = 0;
  std::int32_t Accuracy = 0;
  std::string Source;

  friend bool operator==(const LocationMetadata&, const LocationMetadata&) = default;
};

// One gateway that received an uplink. "time", "channel", "rssi", "snr" and "rf_chain" are always
// written, the other keys when not zero.
struct GatewayMetadata : LocationMetadata {
  static constexpr std::string_view kRecord = "GatewayMetadata";
  static std::span<const json::Field<GatewayMetadata>> JSONFields();

  std::string GtwID;
  bool GtwTrusted = false;
  std::uint32_t Timestamp = 0;
  std::uint64_t FineTimestamp = 0;
  std::vector<std::uint8_t> FineTimestampEncrypted;
  JSONTime Time;
  std::uint8_t Antenna = 0;
  std::uint32_t Channel = 0;
  float RSSI = 0;
  float SNR = 0;
  std::uint32_t RFChain = 0;

  friend bool operator==(const GatewayMetadata&, const GatewayMetadata&) = default;
};

// The metadata of one uplink or activation. "time" is always written, the other keys when not zero.
struct Metadata : LocationMetadata {
  static constexpr std::string_view kRecord = "Metadata";
  static std::span<const json::Field<Metadata>> JSONFields();

  JSONTime Time;
  float Frequency = 0;
  std::string Modulation;
  std::string DataRate;  // a data-rate text such as "SF7BW125"
  std::uint32_t Bitrate = 0;
  std::int64_t Airtime = 0;  // nanoseconds
  std::string CodingRate;
  std::vector<GatewayMetadata> Gateways;

  friend bool operator==(const Metadata&, const Metadata&) = default;
};

// An uplink message of a device as the application receives it. "port", "counter", "payload_raw"
// (null when absent) and "metadata" are always written, the other keys when not zero.
struct UplinkMessage {
  static constexpr std::string_view kRecord = "UplinkMessage";
  static std::span<const json::Field<UplinkMessage>> JSONFields();

  std::string AppID;
  std::string DevID;
  std::string HardwareSerial;
  std::uint8_t FPort = 0;
  std::uint32_t FCnt = 0;
  bool Confirmed = false;
  bool IsRetry = false;
  std::optional<std::vector<std::uint8_t>> PayloadRaw;
  PayloadFieldMap PayloadFields;
  core::Metadata Metadata;
  std::map<std::string, std::string> Attributes;

  // The JSON object. Fails only for a float that JSON cannot hold ("json: unsupported value: NaN").
  [[nodiscard]] Result<std::string> MarshalJSON() const;
  // Fills the fields whose keys are present; other fields keep their values and unknown keys are
  // ignored. A value of the wrong JSON type or a text its type rejects is an error.
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const UplinkMessage&, const UplinkMessage&) = default;
};

// A message that the application sends to a device. "port" is always written, the other keys when
// not zero.
struct DownlinkMessage {
  static constexpr std::string_view kRecord = "DownlinkMessage";
  static std::span<const json::Field<DownlinkMessage>> JSONFields();

  std::string AppID;
  std::string DevID;
  std::uint8_t FPort = 0;
  bool Confirmed = false;
  ScheduleType Schedule;
  std::optional<std::vector<std::uint8_t>> PayloadRaw;
  PayloadFieldMap PayloadFields;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const DownlinkMessage&, const DownlinkMessage&) = default;
};

// A device's activation as the application receives it. "app_eui", "dev_eui", "dev_addr" and
// "metadata" are always written (zero identifiers as empty strings), the IDs when not empty.
struct Activation {
  static constexpr std::string_view kRecord = "Activation";
  static std::span<const json::Field<Activation>> JSONFields();

  std::string AppID;
  std::string DevID;
  core::AppEUI AppEUI;
  core::DevEUI DevEUI;
  core::DevAddr DevAddr;
  core::Metadata Metadata;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const Activation&, const Activation&) = default;
};

}  // namespace trevalon::core
