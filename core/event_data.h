// The data records of application and device events as they travel over MQTT.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/messages.h"
#include "utils/errors/error.h"

namespace trevalon::core {

// Data of an error event: "error" when not empty.
struct ErrorEventData {
  static constexpr std::string_view kRecord = "ErrorEventData";
  static std::span<const json::Field<ErrorEventData>> JSONFields();

  std::string Error;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const ErrorEventData&, const ErrorEventData&) = default;
};

// Data of an activation event: "error" when not empty, then "app_eui", "dev_eui", "dev_addr" and
// "metadata", always.
struct ActivationEventData : ErrorEventData {
  static constexpr std::string_view kRecord = "ActivationEventData";
  static std::span<const json::Field<ActivationEventData>> JSONFields();

  core::AppEUI AppEUI;
  core::DevEUI DevEUI;
  core::DevAddr DevAddr;
  core::Metadata Metadata;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const ActivationEventData&, const ActivationEventData&) = default;
};

// How a downlink was sent; every key is written only when not zero.
struct DownlinkEventConfigInfo {
  static constexpr std::string_view kRecord = "DownlinkEventConfigInfo";
  static std::span<const json::Field<DownlinkEventConfigInfo>> JSONFields();

  std::string Modulation;
  std::string DataRate;
  std::uint64_t BitRate = 0;
  std::int64_t Airtime = 0;  // nanoseconds
  std::uint64_t FCnt = 0;
  std::uint64_t Frequency = 0;
  std::int64_t Power = 0;

  friend bool operator==(const DownlinkEventConfigInfo&, const DownlinkEventConfigInfo&) = default;
};

// Data of a downlink event: "error", "payload" and "gateway_id" when not empty, "message" and
// "config" when present.
struct DownlinkEventData : ErrorEventData {
  static constexpr std::string_view kRecord = "DownlinkEventData";
  static std::span<const json::Field<DownlinkEventData>> JSONFields();

  std::vector<std::uint8_t> Payload;
  std::optional<DownlinkMessage> Message;
  std::string GatewayID;
  std::optional<DownlinkEventConfigInfo> Config;

  [[nodiscard]] Result<std::string> MarshalJSON() const;
  [[nodiscard]] trevalon::Error UnmarshalJSON(std::string_view json);

  friend bool operator==(const DownlinkEventData&, const DownlinkEventData&) = default;
};

// The data of an event, as selected by its EventType.
using EventData = std::variant<ErrorEventData, ActivationEventData, DownlinkEventData>;

// The JSON text of whichever record the data holds.
[[nodiscard]] Result<std::string> MarshalEventData(const EventData& data);
// Reads JSON text into whichever record the data holds.
[[nodiscard]] trevalon::Error UnmarshalEventData(std::string_view json, EventData& data);

}  // namespace trevalon::core
