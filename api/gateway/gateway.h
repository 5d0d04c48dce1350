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

// The decoding errors of api/gateway/gateway.proto, set by Init(): "proto: negative length found
// during unmarshaling" and "proto: integer overflow".
extern Error ErrInvalidLengthGateway;
extern Error ErrIntOverflowGateway;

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
inline auto GetTime(const LocationMetadata* m) { return wire::Get<&LocationMetadata::Time>(m); }
inline auto GetLatitude(const LocationMetadata* m) {
  return wire::Get<&LocationMetadata::Latitude>(m);
}
inline auto GetLongitude(const LocationMetadata* m) {
  return wire::Get<&LocationMetadata::Longitude>(m);
}
inline auto GetAltitude(const LocationMetadata* m) {
  return wire::Get<&LocationMetadata::Altitude>(m);
}
inline auto GetAccuracy(const LocationMetadata* m) {
  return wire::Get<&LocationMetadata::Accuracy>(m);
}
inline auto GetSource(const LocationMetadata* m) { return wire::Get<&LocationMetadata::Source>(m); }
inline const auto& GetGatewayID(const RxMetadata* m) {
  return wire::Get<&RxMetadata::GatewayID>(m);
}
inline auto GetGatewayTrusted(const RxMetadata* m) {
  return wire::Get<&RxMetadata::GatewayTrusted>(m);
}
inline auto GetTimestamp(const RxMetadata* m) { return wire::Get<&RxMetadata::Timestamp>(m); }
inline auto GetTime(const RxMetadata* m) { return wire::Get<&RxMetadata::Time>(m); }
inline const auto& GetEncryptedTime(const RxMetadata* m) {
  return wire::Get<&RxMetadata::EncryptedTime>(m);
}
inline auto GetRfChain(const RxMetadata* m) { return wire::Get<&RxMetadata::RfChain>(m); }
inline auto GetChannel(const RxMetadata* m) { return wire::Get<&RxMetadata::Channel>(m); }
inline const auto& GetAntennas(const RxMetadata* m) { return wire::Get<&RxMetadata::Antennas>(m); }
inline auto GetFrequency(const RxMetadata* m) { return wire::Get<&RxMetadata::Frequency>(m); }
inline auto GetRSSI(const RxMetadata* m) { return wire::Get<&RxMetadata::RSSI>(m); }
inline auto GetSNR(const RxMetadata* m) { return wire::Get<&RxMetadata::SNR>(m); }
inline auto GetLocation(const RxMetadata* m) { return m ? m->Location.get() : nullptr; }
inline auto GetAntenna(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::Antenna>(m);
}
inline auto GetChannel(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::Channel>(m);
}
inline auto GetRSSI(const RxMetadata_Antenna* m) { return wire::Get<&RxMetadata_Antenna::RSSI>(m); }
inline auto GetChannelRSSI(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::ChannelRSSI>(m);
}
inline auto GetRSSIStandardDeviation(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::RSSIStandardDeviation>(m);
}
inline auto GetFrequencyOffset(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::FrequencyOffset>(m);
}
inline auto GetSNR(const RxMetadata_Antenna* m) { return wire::Get<&RxMetadata_Antenna::SNR>(m); }
inline const auto& GetEncryptedTime(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::EncryptedTime>(m);
}
inline auto GetFineTime(const RxMetadata_Antenna* m) {
  return wire::Get<&RxMetadata_Antenna::FineTime>(m);
}
inline auto GetTimestamp(const TxConfiguration* m) {
  return wire::Get<&TxConfiguration::Timestamp>(m);
}
inline auto GetRfChain(const TxConfiguration* m) { return wire::Get<&TxConfiguration::RfChain>(m); }
inline auto GetFrequency(const TxConfiguration* m) {
  return wire::Get<&TxConfiguration::Frequency>(m);
}
inline auto GetPower(const TxConfiguration* m) { return wire::Get<&TxConfiguration::Power>(m); }
inline auto GetPolarizationInversion(const TxConfiguration* m) {
  return wire::Get<&TxConfiguration::PolarizationInversion>(m);
}
inline auto GetFrequencyDeviation(const TxConfiguration* m) {
  return wire::Get<&TxConfiguration::FrequencyDeviation>(m);
}
inline auto GetTimestamp(const Status* m) { return wire::Get<&Status::Timestamp>(m); }
inline auto GetTime(const Status* m) { return wire::Get<&Status::Time>(m); }
inline auto GetGatewayTrusted(const Status* m) { return wire::Get<&Status::GatewayTrusted>(m); }
inline auto GetBootTime(const Status* m) { return wire::Get<&Status::BootTime>(m); }
inline const auto& GetIP(const Status* m) { return wire::Get<&Status::IP>(m); }
inline const auto& GetPlatform(const Status* m) { return wire::Get<&Status::Platform>(m); }
inline const auto& GetContactEmail(const Status* m) { return wire::Get<&Status::ContactEmail>(m); }
inline const auto& GetDescription(const Status* m) { return wire::Get<&Status::Description>(m); }
inline const auto& GetFrequencyPlan(const Status* m) {
  return wire::Get<&Status::FrequencyPlan>(m);
}
inline const auto& GetBridge(const Status* m) { return wire::Get<&Status::Bridge>(m); }
inline const auto& GetRouter(const Status* m) { return wire::Get<&Status::Router>(m); }
inline auto GetFPGA(const Status* m) { return wire::Get<&Status::FPGA>(m); }
inline auto GetDSP(const Status* m) { return wire::Get<&Status::DSP>(m); }
inline const auto& GetHAL(const Status* m) { return wire::Get<&Status::HAL>(m); }
inline auto GetLocation(const Status* m) { return m ? m->Location.get() : nullptr; }
inline auto GetRTT(const Status* m) { return wire::Get<&Status::RTT>(m); }
inline auto GetRxIn(const Status* m) { return wire::Get<&Status::RxIn>(m); }
inline auto GetRxOk(const Status* m) { return wire::Get<&Status::RxOk>(m); }
inline auto GetTxIn(const Status* m) { return wire::Get<&Status::TxIn>(m); }
inline auto GetTxOk(const Status* m) { return wire::Get<&Status::TxOk>(m); }
inline auto GetLmOk(const Status* m) { return wire::Get<&Status::LmOk>(m); }
inline auto GetLmSt(const Status* m) { return wire::Get<&Status::LmSt>(m); }
inline auto GetLmNw(const Status* m) { return wire::Get<&Status::LmNw>(m); }
inline auto GetLPPS(const Status* m) { return wire::Get<&Status::LPPS>(m); }
inline auto GetOS(const Status* m) { return m ? m->OS.get() : nullptr; }
inline const auto& GetMessages(const Status* m) { return wire::Get<&Status::Messages>(m); }
inline auto GetLoad_1(const Status_OSMetrics* m) { return wire::Get<&Status_OSMetrics::Load_1>(m); }
inline auto GetLoad_5(const Status_OSMetrics* m) { return wire::Get<&Status_OSMetrics::Load_5>(m); }
inline auto GetLoad_15(const Status_OSMetrics* m) {
  return wire::Get<&Status_OSMetrics::Load_15>(m);
}
inline auto GetCPUPercentage(const Status_OSMetrics* m) {
  return wire::Get<&Status_OSMetrics::CPUPercentage>(m);
}
inline auto GetMemoryPercentage(const Status_OSMetrics* m) {
  return wire::Get<&Status_OSMetrics::MemoryPercentage>(m);
}
inline auto GetTemperature(const Status_OSMetrics* m) {
  return wire::Get<&Status_OSMetrics::Temperature>(m);
}

namespace internal {
// The start-up's steps: the decoding and location errors, then the registrations (the message
// types, the enumeration, the file).
void SetGatewayErrors();
void RegisterGatewayMessages();
}  // namespace internal

}  // namespace trevalon::api::gateway

extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::LocationMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::RxMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::RxMetadata_Antenna>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::TxConfiguration>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::Status>;
extern template struct trevalon::api::wire::Engine<trevalon::api::gateway::Status_OSMetrics>;
