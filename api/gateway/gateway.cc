/*
 * Describes the gateway messages to the wire engine through field tables, and adds what tables
 * cannot express: enum names, coordinate checks and registration. Decoding errors are reached
 * through the addresses in kPackage, while the three location errors are globals that
 * SetGatewayErrors fills, so it has to run before Validate is relied on. Likewise, EnumDescriptor
 * needs the file's descriptor to be registered first.
 */
#include "api/gateway/gateway.h"

#include <cmath>

#include "api/gateway/init.h"
#include "api/wire/engine.h"
#include "utils/errors/errors.h"

namespace trevalon::api::gateway {

// These stay default-constructed until SetGatewayErrors runs. A default Error is also what
// Validate returns for an accepted location, so a rejection can be told from success only after
// that.
Error ErrLocationZero;
Error ErrInvalidLatitude;
Error ErrInvalidLongitude;

namespace internal {
// Holding addresses lets this be a compile-time constant although the errors get their values at
// run time.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthGateway,
                                        .int_overflow = &ErrIntOverflowGateway,
                                        .file = kGatewayFile,
                                        .name = "gateway"};
}  // namespace internal

}  // namespace trevalon::api::gateway

namespace trevalon::api::wire {

using gateway::LocationMetadata;
using gateway::RxMetadata;
using gateway::RxMetadata_Antenna;
using gateway::Status_OSMetrics;
using gateway::TxConfiguration;
using gateway::internal::kPackage;

// The numbers identify the fields in encoded data, so an existing number must not be changed or
// given to another member.
TREVALON_TABLE(LocationMetadata,
               kPackage,
               TREVALON_FIELD(Int64, 1, Time),
               TREVALON_FIELD(Float, 2, Latitude),
               TREVALON_FIELD(Float, 3, Longitude),
               TREVALON_FIELD(Int32, 4, Altitude),
               TREVALON_FIELD(Int32, 5, Accuracy),
               TREVALON_FIELD(Enum, 6, Source));

// The names are listed in a different order from the field numbers: SNR is field 4 but stands
// seventh, after FrequencyOffset. Both lists hold the same nine members, so a new field has to be
// added to both.
TREVALON_TABLE_IN_ORDER(RxMetadata_Antenna,
                        ({"Antenna",
                          "Channel",
                          "RSSI",
                          "ChannelRSSI",
                          "RSSIStandardDeviation",
                          "FrequencyOffset",
                          "SNR",
                          "EncryptedTime",
                          "FineTime"}),
                        kPackage,
                        TREVALON_FIELD(Uint32, 1, Antenna),
                        TREVALON_FIELD(Uint32, 2, Channel),
                        TREVALON_FIELD(Float, 3, RSSI),
                        TREVALON_FIELD(Float, 4, SNR),
                        TREVALON_FIELD(Float, 5, ChannelRSSI),
                        TREVALON_FIELD(Float, 6, RSSIStandardDeviation),
                        TREVALON_FIELD(Int64, 7, FrequencyOffset),
                        TREVALON_FIELD(Bytes, 10, EncryptedTime),
                        TREVALON_FIELD(Int64, 11, FineTime));

// Location is optional, so a missing position can be told from one at zero;
// LocationMetadata::Validate counts on that when it refuses a zero position. Antennas is a list of
// nested messages, each with its own table above.
TREVALON_TABLE(RxMetadata,
               kPackage,
               TREVALON_FIELD(Text, 1, GatewayID),
               TREVALON_FIELD(Bool, 2, GatewayTrusted),
               TREVALON_FIELD(Uint32, 11, Timestamp),
               TREVALON_FIELD(Int64, 12, Time),
               TREVALON_FIELD(Bytes, 13, EncryptedTime),
               TREVALON_FIELD(Uint32, 21, RfChain),
               TREVALON_FIELD(Uint32, 22, Channel),
               TREVALON_FIELD(RepeatedMessage, 30, Antennas),
               TREVALON_FIELD(Uint64, 31, Frequency),
               TREVALON_FIELD(Float, 32, RSSI),
               TREVALON_FIELD(Float, 33, SNR),
               TREVALON_FIELD(OptionalMessage, 41, Location));

// Numbers up to 15 fit in a one-byte tag and these larger ones take two: Timestamp is 11 * 8 + 0 =
// 88, hex 58, but RfChain is 21 * 8 + 0 = 168, which becomes A8 01.
TREVALON_TABLE(TxConfiguration,
               kPackage,
               TREVALON_FIELD(Uint32, 11, Timestamp),
               TREVALON_FIELD(Uint32, 21, RfChain),
               TREVALON_FIELD(Uint64, 22, Frequency),
               TREVALON_FIELD(Int32, 23, Power),
               TREVALON_FIELD(Bool, 31, PolarizationInversion),
               TREVALON_FIELD(Uint32, 32, FrequencyDeviation));

TREVALON_TABLE(Status_OSMetrics,
               kPackage,
               TREVALON_FIELD(Float, 1, Load_1),
               TREVALON_FIELD(Float, 2, Load_5),
               TREVALON_FIELD(Float, 3, Load_15),
               TREVALON_FIELD(Float, 11, CPUPercentage),
               TREVALON_FIELD(Float, 21, MemoryPercentage),
               TREVALON_FIELD(Float, 31, Temperature));

// wire::Status is the reader's result; the record is named in full.
TREVALON_TABLE(gateway::Status,
               kPackage,
               TREVALON_FIELD(Uint32, 1, Timestamp),
               TREVALON_FIELD(Int64, 2, Time),
               TREVALON_FIELD(Bool, 3, GatewayTrusted),
               TREVALON_FIELD(Int64, 4, BootTime),
               TREVALON_FIELD(RepeatedText, 11, IP),
               TREVALON_FIELD(Text, 12, Platform),
               TREVALON_FIELD(Text, 13, ContactEmail),
               TREVALON_FIELD(Text, 14, Description),
               TREVALON_FIELD(Text, 15, FrequencyPlan),
               TREVALON_FIELD(Text, 16, Bridge),
               TREVALON_FIELD(Text, 17, Router),
               TREVALON_FIELD(Uint32, 18, FPGA),
               TREVALON_FIELD(Uint32, 19, DSP),
               TREVALON_FIELD(Text, 20, HAL),
               TREVALON_FIELD(OptionalMessage, 21, Location),
               TREVALON_FIELD(Uint32, 31, RTT),
               TREVALON_FIELD(Uint32, 41, RxIn),
               TREVALON_FIELD(Uint32, 42, RxOk),
               TREVALON_FIELD(Uint32, 43, TxIn),
               TREVALON_FIELD(Uint32, 44, TxOk),
               TREVALON_FIELD(Uint32, 45, LmOk),
               TREVALON_FIELD(Uint32, 46, LmSt),
               TREVALON_FIELD(Uint32, 47, LmNw),
               TREVALON_FIELD(Uint32, 48, LPPS),
               TREVALON_FIELD(OptionalMessage, 51, OS),
               TREVALON_FIELD(RepeatedText, 52, Messages));

}  // namespace trevalon::api::wire

namespace trevalon::api::gateway {

namespace {
// The bounds, as 32-bit floats.
constexpr float kZeroBound = 0.01F;
// The two limits are applied differently: a latitude equal to its bound is refused, while a
// longitude of exactly 180 or -180 is accepted.
constexpr float kLatitudeBound = 89.99F;
constexpr float kLongitudeBound = 180.0F;
}  // namespace

// Searches the value table for the name. A number without an entry, such as one received from a
// peer with a newer schema, prints as its decimal instead of failing.
std::string String(LocationMetadata_LocationSource v) {
  const auto n = static_cast<std::int32_t>(v);
  for (const wire::EnumValue& e : kLocationSourceValues) {
    if (e.value == n) return std::string(e.name);
  }
  std::string out;
  wire::AppendDecimal(out, static_cast<std::int64_t>(n));
  return out;
}

// The argument serves only to select the overload by type; its value is not used.
wire::DescriptorRef EnumDescriptor(LocationMetadata_LocationSource) {
  const std::span<const std::uint8_t> file = wire::FileDescriptor(kGatewayFile);
  // An empty span means that the file has not been registered yet. Stopping here keeps a caller
  // from getting a reference to no descriptor.
  if (file.empty()) Panic("gateway: a descriptor was asked for before the package's start-up");
  // The path reads from the outside in: message 0 of the file, then enum 0 within that message.
  return wire::DescriptorRef{file, {0, 0}};
}

// Both coordinates must lie strictly within 0.01 of zero. So (0.005, -0.005) counts as zero, but
// (0.005, 4.9) does not, and neither does a latitude of exactly the bound. A NaN makes its
// comparisons false, so such a location is not zero either.
bool LocationMetadata::IsZero() const {
  return Latitude > -kZeroBound && Latitude < kZeroBound && Longitude > -kZeroBound &&
         Longitude < kZeroBound;
}

// A NaN coordinate is no position: it fails its own check instead of passing every comparison.
Error LocationMetadata::Validate() const {
  // This comes first because a near-zero position would pass both range checks below.
  if (IsZero()) return ErrLocationZero;
  // Latitude is checked before longitude, so (90, 200) reports the latitude alone. The explicit
  // NaN test is needed because both comparisons are false for NaN.
  if (std::isnan(Latitude) || Latitude >= kLatitudeBound || Latitude <= -kLatitudeBound) {
    return ErrInvalidLatitude;
  }
  if (std::isnan(Longitude) || Longitude > kLongitudeBound || Longitude < -kLongitudeBound) {
    return ErrInvalidLongitude;
  }
  return Error();
}

// Requires a gateway ID and looks at nothing else; an attached Location is validated by calling
// its own Validate.
Error RxMetadata::Validate() const {
  if (GatewayID.empty()) return errors::NewErrInvalidArgument("GatewayID", "can not be empty");
  return Error();
}

namespace internal {

// Has to run before the first location is validated. Validate returns these shared values, so a
// caller can match a failure against the named error.
void SetGatewayErrors() {
  ErrInvalidLatitude = errors::NewErrInvalidArgument("LocationMetadata", "invalid latitude");
  ErrInvalidLongitude = errors::NewErrInvalidArgument("LocationMetadata", "invalid longitude");
  ErrLocationZero = errors::NewErrInvalidArgument("LocationMetadata", "is zero, so should be nil");
}

// Outer messages precede their nested types here, the reverse of the table order for RxMetadata
// and Status.
void RegisterGatewayMessages() {
  wire::Register<LocationMetadata,
                 RxMetadata,
                 RxMetadata_Antenna,
                 TxConfiguration,
                 Status,
                 Status_OSMetrics>();
  // The enum uses the same value table as String(), so registered names and printed names stay in
  // step.
  wire::RegisterEnum("gateway.LocationMetadata_LocationSource", kLocationSourceValues);
}

}  // namespace internal

}  // namespace trevalon::api::gateway
