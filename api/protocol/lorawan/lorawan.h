// The LoRaWAN frame messages (lorawan.proto): a LoRaWAN 1.0 frame field by field, with its payload
// choice, and the radio and activation metadata of a frame. Conversion to and from the frame
// codec's records is in phy_conversion.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/keys.h"
#include "core/net_id.h"
#include "core/nonces.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// Enumerations hold any 32-bit value, named or not.
enum class Modulation : std::int32_t { LORA = 0, FSK = 1 };
enum class FrequencyPlan : std::int32_t {
  EU_863_870 = 0,
  US_902_928 = 1,
  CN_779_787 = 2,
  EU_433 = 3,
  AU_915_928 = 4,
  CN_470_510 = 5,
  AS_923 = 6,
  AS_920_923 = 61,
  AS_923_925 = 62,
  KR_920_923 = 7,
  IN_865_867 = 8,
};
enum class Major : std::int32_t { LORAWAN_R1 = 0 };
enum class MType : std::int32_t {
  JOIN_REQUEST = 0,
  JOIN_ACCEPT = 1,
  UNCONFIRMED_UP = 2,
  UNCONFIRMED_DOWN = 3,
  CONFIRMED_UP = 4,
  CONFIRMED_DOWN = 5,
};

// The names of each enumeration's values, in declaration order.
inline constexpr wire::EnumValue kModulationValues[] = {{"LORA", 0}, {"FSK", 1}};
inline constexpr wire::EnumValue kFrequencyPlanValues[] = {{"EU_863_870", 0},
                                                           {"US_902_928", 1},
                                                           {"CN_779_787", 2},
                                                           {"EU_433", 3},
                                                           {"AU_915_928", 4},
                                                           {"CN_470_510", 5},
                                                           {"AS_923", 6},
                                                           {"AS_920_923", 61},
                                                           {"AS_923_925", 62},
                                                           {"KR_920_923", 7},
                                                           {"IN_865_867", 8}};
inline constexpr wire::EnumValue kMajorValues[] = {{"LORAWAN_R1", 0}};
inline constexpr wire::EnumValue kMTypeValues[] = {{"JOIN_REQUEST", 0},
                                                   {"JOIN_ACCEPT", 1},
                                                   {"UNCONFIRMED_UP", 2},
                                                   {"UNCONFIRMED_DOWN", 3},
                                                   {"CONFIRMED_UP", 4},
                                                   {"CONFIRMED_DOWN", 5}};

// The enumerations' full names and values, for the tables.
constexpr wire::EnumType EnumTypeOf(Modulation) {
  return {"lorawan.Modulation", kModulationValues};
}
constexpr wire::EnumType EnumTypeOf(FrequencyPlan) {
  return {"lorawan.FrequencyPlan", kFrequencyPlanValues};
}
constexpr wire::EnumType EnumTypeOf(Major) { return {"lorawan.Major", kMajorValues}; }
constexpr wire::EnumType EnumTypeOf(MType) { return {"lorawan.MType", kMTypeValues}; }

// The value's name, or its decimal number when it has none (MType 6 prints "6").
std::string String(Modulation v);
std::string String(FrequencyPlan v);
std::string String(Major v);
std::string String(MType v);

// The frame file's compressed descriptor and the enumeration's index path there.
wire::DescriptorRef EnumDescriptor(Modulation);
wire::DescriptorRef EnumDescriptor(FrequencyPlan);
wire::DescriptorRef EnumDescriptor(Major);
wire::DescriptorRef EnumDescriptor(MType);

// Receive metadata of one frame.
struct Metadata {
  TREVALON_MESSAGE(Metadata)
  static constexpr std::string_view kTypeName = "lorawan.Metadata";

  lorawan::Modulation Modulation{};
  std::string DataRate{};     // "SF%dBW%d" for LoRa
  std::uint32_t BitRate = 0;  // for FSK
  std::string CodingRate{};
  std::uint32_t FCnt = 0;
  lorawan::FrequencyPlan FrequencyPlan{};

  // LoRa needs a data rate that parses, FSK a bit rate; then the coding rate must be set.
  Error Validate() const;
};

// Transmit configuration of one frame.
struct TxConfiguration {
  TREVALON_MESSAGE(TxConfiguration)
  static constexpr std::string_view kTypeName = "lorawan.TxConfiguration";

  lorawan::Modulation Modulation{};
  std::string DataRate{};
  std::uint32_t BitRate = 0;
  std::string CodingRate{};
  std::uint32_t FCnt = 0;

  // The checks of Metadata::Validate.
  Error Validate() const;
};

// The channel frequencies in Hz of a join accept; a complete list has 5.
struct CFList {
  TREVALON_MESSAGE(CFList)
  static constexpr std::string_view kTypeName = "lorawan.CFList";

  std::vector<std::uint32_t> Freq{};
};

// The LoRaWAN metadata of a device activation.
struct ActivationMetadata {
  TREVALON_MESSAGE(ActivationMetadata)
  static constexpr std::string_view kTypeName = "lorawan.ActivationMetadata";

  core::AppEUI AppEUI{};  // always written, also when zero
  core::DevEUI DevEUI{};
  std::optional<core::DevAddr> DevAddr{};  // written when present
  std::optional<core::NwkSKey> NwkSKey{};
  std::uint32_t Rx1DROffset = 0;
  std::uint32_t Rx2DR = 0;
  std::uint32_t RxDelay = 0;
  wire::Owned<lorawan::CFList> CFList{};
  lorawan::FrequencyPlan FrequencyPlan{};

  // The EUIs must be set, and the address and key where present.
  Error Validate() const;
};

struct MHDR {
  TREVALON_MESSAGE(MHDR)
  static constexpr std::string_view kTypeName = "lorawan.MHDR";

  lorawan::MType MType{};
  lorawan::Major Major{};
};

struct FCtrl {
  TREVALON_MESSAGE(FCtrl)
  static constexpr std::string_view kTypeName = "lorawan.FCtrl";

  bool ADR = false;
  bool ADRAckReq = false;
  bool Ack = false;
  bool FPending = false;
};

struct MACCommand {
  TREVALON_MESSAGE(MACCommand)
  static constexpr std::string_view kTypeName = "lorawan.MACCommand";

  std::uint32_t CID = 0;                // one byte in a frame
  std::vector<std::uint8_t> Payload{};  // as it stands in the frame, without the CID
};

struct FHDR {
  TREVALON_MESSAGE(FHDR)
  static constexpr std::string_view kTypeName = "lorawan.FHDR";

  core::DevAddr DevAddr{};
  lorawan::FCtrl FCtrl{};
  std::uint32_t FCnt = 0;  // the full 32 bits
  wire::List<MACCommand> FOpts{};
};

// The payload of a data frame.
struct MACPayload {
  TREVALON_MESSAGE(MACPayload)
  static constexpr std::string_view kTypeName = "lorawan.MACPayload";

  lorawan::FHDR FHDR{};
  std::int32_t FPort = 0;                  // 0 to 255 in a frame
  std::vector<std::uint8_t> FRMPayload{};  // clear or enciphered

  // The header's DevAddr must be set.
  Error Validate() const;
};

struct JoinRequestPayload {
  TREVALON_MESSAGE(JoinRequestPayload)
  static constexpr std::string_view kTypeName = "lorawan.JoinRequestPayload";

  core::AppEUI AppEUI{};
  core::DevEUI DevEUI{};
  core::DevNonce DevNonce{};

  // The EUIs must be set.
  Error Validate() const;
};

struct DLSettings {
  TREVALON_MESSAGE(DLSettings)
  static constexpr std::string_view kTypeName = "lorawan.DLSettings";

  std::uint32_t Rx1DROffset = 0;
  std::uint32_t Rx2DR = 0;
};

struct JoinAcceptPayload {
  TREVALON_MESSAGE(JoinAcceptPayload)
  static constexpr std::string_view kTypeName = "lorawan.JoinAcceptPayload";

  // The join accept as it arrived enciphered (the frame between its header byte and its last four
  // bytes); empty when the fields below hold it in clear.
  std::vector<std::uint8_t> Encrypted{};
  core::AppNonce AppNonce{};
  core::NetID NetID{};
  core::DevAddr DevAddr{};
  lorawan::DLSettings DLSettings{};
  std::uint32_t RxDelay = 0;
  wire::Owned<lorawan::CFList> CFList{};

  // An enciphered one passes; a clear one needs a CF list of 5 where present, a DevAddr, a NetID.
  Error Validate() const;
};

// The variants of a frame's payload choice. Each holds its payload message, which decoding always
// supplies; a variant whose message program code left out encodes, prints and converts as no
// payload and validates as an empty one.
struct Message_MACPayload {
  TREVALON_MESSAGE(Message_MACPayload)
  wire::Owned<lorawan::MACPayload> MACPayload{};
};
struct Message_JoinRequestPayload {
  TREVALON_MESSAGE(Message_JoinRequestPayload)
  wire::Owned<lorawan::JoinRequestPayload> JoinRequestPayload{};
};
struct Message_JoinAcceptPayload {
  TREVALON_MESSAGE(Message_JoinAcceptPayload)
  wire::Owned<lorawan::JoinAcceptPayload> JoinAcceptPayload{};
};

using MessagePayload = std::variant<std::monostate,
                                    Message_MACPayload,
                                    Message_JoinRequestPayload,
                                    Message_JoinAcceptPayload>;

// One LoRaWAN frame.
struct Message {
  TREVALON_MESSAGE(Message)
  static constexpr std::string_view kTypeName = "lorawan.Message";

  lorawan::MHDR MHDR{};
  std::vector<std::uint8_t> MIC{};  // 4 bytes in a complete frame
  MessagePayload Payload{};

  // Major must be LORAWAN_R1 and the payload the valid variant of the MType.
  Error Validate() const;

  // The frame utilities (frame_utilities.cc). Uplinks are JOIN_REQUEST, UNCONFIRMED_UP and
  // CONFIRMED_UP; every other MType is a downlink.

  // Makes the message an unconfirmed uplink (downlink) with a MIC of four zero bytes and a new,
  // empty MAC payload, which is returned: fill the frame in through it.
  lorawan::MACPayload& InitUplink();
  lorawan::MACPayload& InitDownlink();
  bool IsConfirmed() const;
  // Computes the MIC of the frame as the codec encodes it and stores it; the codec's error leaves
  // the message unchanged.
  Error SetMIC(const core::NwkSKey& key);
  // "Uplink not valid: Invalid MIC" unless MIC holds exactly the 4 bytes computed; the codec's
  // errors unchanged.
  Error ValidateMIC(const core::NwkSKey& key) const;
  // Ciphers FRMPayload with the full 32-bit FCnt, on every port; the one operation both enciphers
  // and deciphers. The codec's error leaves the message unchanged.
  Error EncryptFRMPayload(const core::AppSKey& key);
  Error DecryptFRMPayload(const core::AppSKey& key);
};

// Getters that work on a missing message: the zero value then.
TREVALON_GET_COPY(Metadata, Modulation)
TREVALON_GET_REF(Metadata, DataRate)
TREVALON_GET_COPY(Metadata, BitRate)
TREVALON_GET_REF(Metadata, CodingRate)
TREVALON_GET_COPY(Metadata, FCnt)
TREVALON_GET_COPY(Metadata, FrequencyPlan)

TREVALON_GET_COPY(TxConfiguration, Modulation)
TREVALON_GET_REF(TxConfiguration, DataRate)
TREVALON_GET_COPY(TxConfiguration, BitRate)
TREVALON_GET_REF(TxConfiguration, CodingRate)
TREVALON_GET_COPY(TxConfiguration, FCnt)

TREVALON_GET_COPY(ActivationMetadata, AppEUI)
TREVALON_GET_COPY(ActivationMetadata, DevEUI)
// The value, or the all-zero value when it or the message is missing.
TREVALON_GET_OPTIONAL(ActivationMetadata, DevAddr)
TREVALON_GET_OPTIONAL(ActivationMetadata, NwkSKey)
TREVALON_GET_COPY(ActivationMetadata, Rx1DROffset)
TREVALON_GET_COPY(ActivationMetadata, Rx2DR)
TREVALON_GET_COPY(ActivationMetadata, RxDelay)
TREVALON_GET_OWNED(ActivationMetadata, CFList)
TREVALON_GET_COPY(ActivationMetadata, FrequencyPlan)

TREVALON_GET_REF(Message, Payload)
TREVALON_GET_REF(Message, MIC)
// The payload message when the choice holds that very variant; null otherwise.
TREVALON_GET_CHOICE(Message, Payload, Message_MACPayload, MACPayload)
TREVALON_GET_CHOICE(Message, Payload, Message_JoinRequestPayload, JoinRequestPayload)
TREVALON_GET_CHOICE(Message, Payload, Message_JoinAcceptPayload, JoinAcceptPayload)
// Read through the embedded header.
TREVALON_GET_THROUGH(Message, MHDR, MType)
TREVALON_GET_THROUGH(Message, MHDR, Major)

TREVALON_GET_COPY(MHDR, MType)
TREVALON_GET_COPY(MHDR, Major)

TREVALON_GET_COPY(MACPayload, FPort)
TREVALON_GET_REF(MACPayload, FRMPayload)
// Read through the embedded frame header and its frame control.
TREVALON_GET_THROUGH(MACPayload, FHDR.FCtrl, ADR)
TREVALON_GET_THROUGH(MACPayload, FHDR.FCtrl, ADRAckReq)
TREVALON_GET_THROUGH(MACPayload, FHDR.FCtrl, Ack)
TREVALON_GET_THROUGH(MACPayload, FHDR.FCtrl, FPending)
TREVALON_GET_THROUGH(MACPayload, FHDR, FCnt)
TREVALON_GET_THROUGH(MACPayload, FHDR, FOpts)

TREVALON_GET_COPY(FHDR, FCnt)
TREVALON_GET_REF(FHDR, FOpts)
// Read through the embedded frame control.
TREVALON_GET_THROUGH(FHDR, FCtrl, ADR)
TREVALON_GET_THROUGH(FHDR, FCtrl, ADRAckReq)
TREVALON_GET_THROUGH(FHDR, FCtrl, Ack)
TREVALON_GET_THROUGH(FHDR, FCtrl, FPending)

TREVALON_GET_COPY(FCtrl, ADR)
TREVALON_GET_COPY(FCtrl, ADRAckReq)
TREVALON_GET_COPY(FCtrl, Ack)
TREVALON_GET_COPY(FCtrl, FPending)

TREVALON_GET_COPY(MACCommand, CID)
TREVALON_GET_REF(MACCommand, Payload)

TREVALON_GET_REF(JoinAcceptPayload, Encrypted)
TREVALON_GET_COPY(JoinAcceptPayload, RxDelay)
TREVALON_GET_OWNED(JoinAcceptPayload, CFList)
// Read through the embedded DL settings.
TREVALON_GET_THROUGH(JoinAcceptPayload, DLSettings, Rx1DROffset)
TREVALON_GET_THROUGH(JoinAcceptPayload, DLSettings, Rx2DR)

TREVALON_GET_COPY(DLSettings, Rx1DROffset)
TREVALON_GET_COPY(DLSettings, Rx2DR)

TREVALON_GET_REF(CFList, Freq)

}  // namespace trevalon::api::protocol::lorawan

extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::Metadata>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::TxConfiguration>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::ActivationMetadata>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::Message>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::Message_MACPayload>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::Message_JoinRequestPayload>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::Message_JoinAcceptPayload>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::MHDR>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::MACPayload>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::FHDR>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::FCtrl>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::MACCommand>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::JoinRequestPayload>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::protocol::lorawan::JoinAcceptPayload>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::DLSettings>;
extern template struct trevalon::api::wire::Engine<trevalon::api::protocol::lorawan::CFList>;
