// The gateway records (package gateway): what one gateway received of a frame and with which
// antennas, how it is to transmit a downlink, where it is, and its status reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "utils/errors/error.h"

namespace trevalon::api::gateway {

// The location errors, set by Init(): invalid arguments named "LocationMetadata" with the reasons
// "is zero, so should be nil", "invalid latitude" and "invalid longitude". Validate returns these
// very values.
extern Error ErrLocationZero;
extern Error ErrInvalidLatitude;
extern Error ErrInvalidLongitude;

// Where a location came from; any 32-bit value may be stored, named or not.
enum class LocationMetadata_LocationSource : std::int32_t {
  UNKNOWN = 0,
  GPS = 1,
  CONFIG = 2,
  REGISTRY = 3,
  IP_GEOLOCATION = 4,
};
inline constexpr wire::EnumValue kLocationSourceValues[] = {
    {"UNKNOWN", 0}, {"GPS", 1}, {"CONFIG", 2}, {"REGISTRY", 3}, {"IP_GEOLOCATION", 4}};
// The enumeration's full name and values, for the tables.
constexpr wire::EnumType EnumTypeOf(LocationMetadata_LocationSource) {
  return {"gateway.LocationMetadata.LocationSource", kLocationSourceValues};
}

// The value's name, or its decimal number when it has none (7 prints "7").
std::string String(LocationMetadata_LocationSource v);
// The gateway file's compressed descriptor and the enumeration's index path there (0, 0).
wire::DescriptorRef EnumDescriptor(LocationMetadata_LocationSource);

// A position in degrees, with the source it came from.
struct LocationMetadata {
  TREVALON_MESSAGE(LocationMetadata)
  static constexpr std::string_view kTypeName = "gateway.LocationMetadata";

  std::int64_t Time = 0;
  float Latitude = 0;
  float Longitude = 0;
  std::int32_t Altitude = 0;
  std::int32_t Accuracy = 0;
  LocationMetadata_LocationSource Source = LocationMetadata_LocationSource::UNKNOWN;

  // Both coordinates strictly within 0.01 of zero (a NaN is never zero); nothing else is looked at.
  bool IsZero() const;
  // ErrLocationZero, then ErrInvalidLatitude (89.99 or more away from zero, or NaN), then
  // ErrInvalidLongitude (more than 180 away from zero, or NaN).
  Error Validate() const;
};

// What one antenna received. Compared in the declaration order below (SNR after FrequencyOffset);
// written and printed by field number (SNR is 4).
struct RxMetadata_Antenna {
  TREVALON_MESSAGE(RxMetadata_Antenna)
  static constexpr std::string_view kTypeName = "gateway.RxMetadata.Antenna";

  std::uint32_t Antenna = 0;
  std::uint32_t Channel = 0;
  float RSSI = 0;
  float ChannelRSSI = 0;
  float RSSIStandardDeviation = 0;
  std::int64_t FrequencyOffset = 0;
  float SNR = 0;
  std::vector<std::uint8_t> EncryptedTime{};
  std::int64_t FineTime = 0;
};

// What one gateway received of one frame.
struct RxMetadata {
  TREVALON_MESSAGE(RxMetadata)
  static constexpr std::string_view kTypeName = "gateway.RxMetadata";

  std::string GatewayID{};
  bool GatewayTrusted = false;
  std::uint32_t Timestamp = 0;
  std::int64_t Time = 0;
  std::vector<std::uint8_t> EncryptedTime{};
  std::uint32_t RfChain = 0;
  std::uint32_t Channel = 0;
  wire::List<RxMetadata_Antenna> Antennas{};
  std::uint64_t Frequency = 0;
  float RSSI = 0;
  float SNR = 0;
  wire::Owned<LocationMetadata> Location{};

  // GatewayID must not be empty ("GatewayID not valid: can not be empty"); nothing else is checked.
  Error Validate() const;
};

// How a gateway is to transmit a downlink.
struct TxConfiguration {
  TREVALON_MESSAGE(TxConfiguration)
  static constexpr std::string_view kTypeName = "gateway.TxConfiguration";

  std::uint32_t Timestamp = 0;
  std::uint32_t RfChain = 0;
  std::uint64_t Frequency = 0;
  std::int32_t Power = 0;
  bool PolarizationInversion = false;
  std::uint32_t FrequencyDeviation = 0;

  // Every configuration is valid.
  Error Validate() const { return Error(); }
};

// The gateway's operating-system figures.
struct Status_OSMetrics {
  TREVALON_MESSAGE(Status_OSMetrics)
  static constexpr std::string_view kTypeName = "gateway.Status.OSMetrics";

  float Load_1 = 0;
  float Load_5 = 0;
  float Load_15 = 0;
  float CPUPercentage = 0;
  float MemoryPercentage = 0;
  float Temperature = 0;
};

// A gateway's status report.
struct Status {
  TREVALON_MESSAGE(Status)
  static constexpr std::string_view kTypeName = "gateway.Status";

  std::uint32_t Timestamp = 0;
  std::int64_t Time = 0;
  bool GatewayTrusted = false;
  std::int64_t BootTime = 0;
  std::vector<std::string> IP{};
  std::string Platform{};
  std::string ContactEmail{};
  std::string Description{};
  std::string FrequencyPlan{};
  std::string Bridge{};
  std::string Router{};
  std::uint32_t FPGA = 0;
  std::uint32_t DSP = 0;
  std::string HAL{};
  wire::Owned<LocationMetadata> Location{};
  std::uint32_t RTT = 0;
  std::uint32_t RxIn = 0;
  std::uint32_t RxOk = 0;
  std::uint32_t TxIn = 0;
  std::uint32_t TxOk = 0;
  std::uint32_t LmOk = 0;
  std::uint32_t LmSt = 0;
  std::uint32_t LmNw = 0;
  std::uint32_t LPPS = 0;
  wire::Owned<Status_OSMetrics> OS{};
  std::vector<std::string> Messages{};

  // Every status report is valid.
  Error Validate() const { return Error(); }
};

// Getters that work on a missing message: the zero value, an empty list or an absent record then.
TREVALON_GET_COPY(LocationMetadata, Time)
TREVALON_GET_COPY(LocationMetadata, Latitude)
TREVALON_GET_COPY(LocationMetadata, Longitude)
TREVALON_GET_COPY(LocationMetadata, Altitude)
TREVALON_GET_COPY(LocationMetadata, Accuracy)
TREVALON_GET_COPY(LocationMetadata, Source)
TREVALON_GET_REF(RxMetadata, GatewayID)
TREVALON_GET_COPY(RxMetadata, GatewayTrusted)
TREVALON_GET_COPY(RxMetadata, Timestamp)
TREVALON_GET_COPY(RxMetadata, Time)
TREVALON_GET_REF(RxMetadata, EncryptedTime)
TREVALON_GET_COPY(RxMetadata, RfChain)
TREVALON_GET_COPY(RxMetadata, Channel)
TREVALON_GET_REF(RxMetadata, Antennas)
TREVALON_GET_COPY(RxMetadata, Frequency)
TREVALON_GET_COPY(RxMetadata, RSSI)
TREVALON_GET_COPY(RxMetadata, SNR)
TREVALON_GET_OWNED(RxMetadata, Location)
TREVALON_GET_COPY(RxMetadata_Antenna, Antenna)
TREVALON_GET_COPY(RxMetadata_Antenna, Channel)
TREVALON_GET_COPY(RxMetadata_Antenna, RSSI)
TREVALON_GET_COPY(RxMetadata_Antenna, ChannelRSSI)
TREVALON_GET_COPY(RxMetadata_Antenna, RSSIStandardDeviation)
TREVALON_GET_COPY(RxMetadata_Antenna, FrequencyOffset)
TREVALON_GET_COPY(RxMetadata_Antenna, SNR)
TREVALON_GET_REF(RxMetadata_Antenna, EncryptedTime)
TREVALON_GET_COPY(RxMetadata_Antenna, FineTime)
TREVALON_GET_COPY(TxConfiguration, Timestamp)
TREVALON_GET_COPY(TxConfiguration, RfChain)
TREVALON_GET_COPY(TxConfiguration, Frequency)
TREVALON_GET_COPY(TxConfiguration, Power)
TREVALON_GET_COPY(TxConfiguration, PolarizationInversion)
TREVALON_GET_COPY(TxConfiguration, FrequencyDeviation)
TREVALON_GET_COPY(Status, Timestamp)
TREVALON_GET_COPY(Status, Time)
TREVALON_GET_COPY(Status, GatewayTrusted)
TREVALON_GET_COPY(Status, BootTime)
TREVALON_GET_REF(Status, IP)
TREVALON_GET_REF(Status, Platform)
TREVALON_GET_REF(Status, ContactEmail)
TREVALON_GET_REF(Status, Description)
TREVALON_GET_REF(Status, FrequencyPlan)
TREVALON_GET_REF(Status, Bridge)
TREVALON_GET_REF(Status, Router)
TREVALON_GET_COPY(Status, FPGA)
TREVALON_GET_COPY(Status, DSP)
TREVALON_GET_REF(Status, HAL)
TREVALON_GET_OWNED(Status, Location)
TREVALON_GET_COPY(Status, RTT)
TREVALON_GET_COPY(Status, RxIn)
TREVALON_GET_COPY(Status, RxOk)
TREVALON_GET_COPY(Status, TxIn)
TREVALON_GET_COPY(Status, TxOk)
TREVALON_GET_COPY(Status, LmOk)
TREVALON_GET_COPY(Status, LmSt)
TREVALON_GET_COPY(Status, LmNw)
TREVALON_GET_COPY(Status, LPPS)
TREVALON_GET_OWNED(Status, OS)
TREVALON_GET_REF(Status, Messages)
TREVALON_GET_COPY(Status_OSMetrics, Load_1)
TREVALON_GET_COPY(Status_OSMetrics, Load_5)
TREVALON_GET_COPY(Status_OSMetrics, Load_15)
TREVALON_GET_COPY(Status_OSMetrics, CPUPercentage)
TREVALON_GET_COPY(Status_OSMetrics, MemoryPercentage)
TREVALON_GET_COPY(Status_OSMetrics, Temperature)

}  // namespace trevalon::api::gateway

extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::LocationMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::RxMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::RxMetadata_Antenna>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::TxConfiguration>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::Status>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::Status_OSMetrics>;
