#include "api/gateway/gateway.h"

#include <cmath>

#include "api/gateway/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::gateway {

Error ErrLocationZero;
Error ErrInvalidLatitude;
Error ErrInvalidLongitude;

namespace internal {
inline constexpr std::string_view kGatewayFile = "api/gateway/gateway.proto";
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthGateway,
                                        .int_overflow = &ErrIntOverflowGateway,
                                        .file = kGatewayFile};
}  // namespace internal

}  // namespace trevalon::api::gateway

namespace trevalon::api::wire {

using gateway::LocationMetadata;
using gateway::RxMetadata;
using gateway::RxMetadata_Antenna;
using gateway::Status_OSMetrics;
using gateway::TxConfiguration;
using gateway::internal::kPackage;

template <>
struct SchemaOf<LocationMetadata> {
  using M = LocationMetadata;
  static constexpr auto kValue = MakeSchema<M>("LocationMetadata",
                                               kPackage,
                                               Int64(1, "Time", &M::Time),
                                               Float(2, "Latitude", &M::Latitude),
                                               Float(3, "Longitude", &M::Longitude),
                                               Int32(4, "Altitude", &M::Altitude),
                                               Int32(5, "Accuracy", &M::Accuracy),
                                               Enum(6,
                                                    "Source",
                                                    &M::Source,
                                                    gateway::kLocationSourceValues,
                                                    "gateway.LocationMetadata.LocationSource"));
};

template <>
struct SchemaOf<RxMetadata_Antenna> {
  using M = RxMetadata_Antenna;
  static constexpr auto kValue =
      MakeSchema<M>("RxMetadata_Antenna",
                    kPackage,
                    Uint32(1, "Antenna", &M::Antenna),
                    Uint32(2, "Channel", &M::Channel),
                    Float(3, "RSSI", &M::RSSI),
                    Float(4, "SNR", &M::SNR),
                    Float(5, "ChannelRSSI", &M::ChannelRSSI),
                    Float(6, "RSSIStandardDeviation", &M::RSSIStandardDeviation),
                    Int64(7, "FrequencyOffset", &M::FrequencyOffset),
                    Bytes(10, "EncryptedTime", &M::EncryptedTime),
                    Int64(11, "FineTime", &M::FineTime))
          .ErrorName("Antenna")
          .DeclaredOrder({"Antenna",
                          "Channel",
                          "RSSI",
                          "ChannelRSSI",
                          "RSSIStandardDeviation",
                          "FrequencyOffset",
                          "SNR",
                          "EncryptedTime",
                          "FineTime"});
};

template <>
struct SchemaOf<RxMetadata> {
  using M = RxMetadata;
  static constexpr auto kValue = MakeSchema<M>("RxMetadata",
                                               kPackage,
                                               Text(1, "GatewayID", &M::GatewayID),
                                               Bool(2, "GatewayTrusted", &M::GatewayTrusted),
                                               Uint32(11, "Timestamp", &M::Timestamp),
                                               Int64(12, "Time", &M::Time),
                                               Bytes(13, "EncryptedTime", &M::EncryptedTime),
                                               Uint32(21, "RfChain", &M::RfChain),
                                               Uint32(22, "Channel", &M::Channel),
                                               RepeatedMessage(30, "Antennas", &M::Antennas),
                                               Uint64(31, "Frequency", &M::Frequency),
                                               Float(32, "RSSI", &M::RSSI),
                                               Float(33, "SNR", &M::SNR),
                                               OptionalMessage(41, "Location", &M::Location));
};

template <>
struct SchemaOf<TxConfiguration> {
  using M = TxConfiguration;
  static constexpr auto kValue =
      MakeSchema<M>("TxConfiguration",
                    kPackage,
                    Uint32(11, "Timestamp", &M::Timestamp),
                    Uint32(21, "RfChain", &M::RfChain),
                    Uint64(22, "Frequency", &M::Frequency),
                    Int32(23, "Power", &M::Power),
                    Bool(31, "PolarizationInversion", &M::PolarizationInversion),
                    Uint32(32, "FrequencyDeviation", &M::FrequencyDeviation));
};

template <>
struct SchemaOf<Status_OSMetrics> {
  using M = Status_OSMetrics;
  static constexpr auto kValue = MakeSchema<M>("Status_OSMetrics",
                                               kPackage,
                                               Float(1, "Load_1", &M::Load_1),
                                               Float(2, "Load_5", &M::Load_5),
                                               Float(3, "Load_15", &M::Load_15),
                                               Float(11, "CPUPercentage", &M::CPUPercentage),
                                               Float(21, "MemoryPercentage", &M::MemoryPercentage),
                                               Float(31, "Temperature", &M::Temperature))
                                     .ErrorName("OSMetrics");
};

template <>
struct SchemaOf<gateway::Status> {
  // wire::Status is the reader's result; the record is named in full.
  using M = gateway::Status;
  static constexpr auto kValue = MakeSchema<M>("Status",
                                               kPackage,
                                               Uint32(1, "Timestamp", &M::Timestamp),
                                               Int64(2, "Time", &M::Time),
                                               Bool(3, "GatewayTrusted", &M::GatewayTrusted),
                                               Int64(4, "BootTime", &M::BootTime),
                                               RepeatedText(11, "IP", &M::IP),
                                               Text(12, "Platform", &M::Platform),
                                               Text(13, "ContactEmail", &M::ContactEmail),
                                               Text(14, "Description", &M::Description),
                                               Text(15, "FrequencyPlan", &M::FrequencyPlan),
                                               Text(16, "Bridge", &M::Bridge),
                                               Text(17, "Router", &M::Router),
                                               Uint32(18, "FPGA", &M::FPGA),
                                               Uint32(19, "DSP", &M::DSP),
                                               Text(20, "HAL", &M::HAL),
                                               OptionalMessage(21, "Location", &M::Location),
                                               Uint32(31, "RTT", &M::RTT),
                                               Uint32(41, "RxIn", &M::RxIn),
                                               Uint32(42, "RxOk", &M::RxOk),
                                               Uint32(43, "TxIn", &M::TxIn),
                                               Uint32(44, "TxOk", &M::TxOk),
                                               Uint32(45, "LmOk", &M::LmOk),
                                               Uint32(46, "LmSt", &M::LmSt),
                                               Uint32(47, "LmNw", &M::LmNw),
                                               Uint32(48, "LPPS", &M::LPPS),
                                               OptionalMessage(51, "OS", &M::OS),
                                               RepeatedText(52, "Messages", &M::Messages));
};

template struct Engine<LocationMetadata>;
template struct Engine<RxMetadata_Antenna>;
template struct Engine<RxMetadata>;
template struct Engine<TxConfiguration>;
template struct Engine<Status_OSMetrics>;
template struct Engine<gateway::Status>;

}  // namespace trevalon::api::wire

namespace trevalon::api::gateway {

namespace {
// The bounds, as 32-bit floats.
constexpr float kZeroBound = 0.01F;
constexpr float kLatitudeBound = 89.99F;
constexpr float kLongitudeBound = 180.0F;
}  // namespace

std::string String(LocationMetadata_LocationSource v) {
  const auto n = static_cast<std::int32_t>(v);
  for (const wire::EnumValue& e : kLocationSourceValues) {
    if (e.value == n) return std::string(e.name);
  }
  std::string out;
  wire::AppendDecimal(out, static_cast<std::int64_t>(n));
  return out;
}

wire::DescriptorRef EnumDescriptor(LocationMetadata_LocationSource) {
  const std::span<const std::uint8_t> file = wire::FileDescriptor(internal::kGatewayFile);
  if (file.empty()) Panic("gateway: a descriptor was asked for before the package's start-up");
  return wire::DescriptorRef{file, {0, 0}};
}

bool LocationMetadata::IsZero() const {
  return Latitude > -kZeroBound && Latitude < kZeroBound && Longitude > -kZeroBound &&
         Longitude < kZeroBound;
}

// A NaN coordinate is no position: it fails its own check instead of passing every comparison.
Error LocationMetadata::Validate() const {
  if (IsZero()) return ErrLocationZero;
  if (std::isnan(Latitude) || Latitude >= kLatitudeBound || Latitude <= -kLatitudeBound) {
    return ErrInvalidLatitude;
  }
  if (std::isnan(Longitude) || Longitude > kLongitudeBound || Longitude < -kLongitudeBound) {
    return ErrInvalidLongitude;
  }
  return Error();
}

Error RxMetadata::Validate() const {
  if (GatewayID.empty())
    return utils::errors::NewErrInvalidArgument("GatewayID", "can not be empty");
  return Error();
}

namespace internal {

void SetGatewayErrors() {
  ErrInvalidLatitude = utils::errors::NewErrInvalidArgument("LocationMetadata", "invalid latitude");
  ErrInvalidLongitude =
      utils::errors::NewErrInvalidArgument("LocationMetadata", "invalid longitude");
  ErrLocationZero =
      utils::errors::NewErrInvalidArgument("LocationMetadata", "is zero, so should be nil");
}

void RegisterGatewayMessages() {
  wire::Register<LocationMetadata,
                 RxMetadata,
                 RxMetadata_Antenna,
                 TxConfiguration,
                 Status,
                 Status_OSMetrics>();
  wire::RegisterEnum("gateway.LocationMetadata_LocationSource", kLocationSourceValues);
  wire::RegisterFile(kGatewayFile, schema::CompressedDescriptor(kGatewayFile));
}

}  // namespace internal

}  // namespace trevalon::api::gateway
