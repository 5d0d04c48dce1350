// Test helper: published LoRaWAN 1.0 frames with their keys and decoded records, and values
// written as hex text.
#pragma once

#include <cstdlib>
#include <string_view>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/keys.h"
#include "core/net_id.h"
#include "core/nonces.h"
#include "lorawan-phy/phy_payload.h"

namespace trevalon::phy::testkit {

// An identifier or key from its hex text, most significant byte first.
template <class T>
T FromHex(std::string_view hex) {
  T value;
  if (value.UnmarshalText(hex)) std::abort();
  return value;
}

inline core::AES128Key KeyFromHex(std::string_view hex) { return FromHex<core::AES128Key>(hex); }

// An unconfirmed uplink on port 1 whose FRMPayload deciphers to "test".
inline constexpr std::string_view kDataUplink = "40 F17DBE49 00 0200 01 95437876 2B11FF0D";
inline constexpr std::string_view kDataUplinkNwkSKey = "44024241ED4CE9A68C6A8BC055233FD3";
inline constexpr std::string_view kDataUplinkAppSKey = "EC925802AE430CA77FD3DD73CB2CC588";

inline PHYPayload DataUplink() {
  return PHYPayload{
      .MHDR = {.MType = MType::kUnconfirmedDataUp, .Major = Major::kLoRaWANR1},
      .Payload =
          MACPayload{
              .FHDR = {.DevAddr = FromHex<core::DevAddr>("49BE7DF1"), .FCtrl = {}, .FCnt = 2},
              .FPort = 1,
              .FRMPayload = {0x95, 0x43, 0x78, 0x76},
          },
      .MIC = {0x2B, 0x11, 0xFF, 0x0D},
  };
}

inline constexpr std::string_view kJoinRequest =
    "00 DC0000D07ED5B370 1E6FEDF57CEEAF00 85CC 587FE913";
// The AppKey of the join request and the join accept.
inline constexpr std::string_view kAppKey = "B6B53F4A168A7A88BDF7EA135CE9CFCA";

inline PHYPayload JoinRequest() {
  return PHYPayload{
      .MHDR = {.MType = MType::kJoinRequest, .Major = Major::kLoRaWANR1},
      .Payload =
          JoinRequestPayload{
              .AppEUI = FromHex<core::AppEUI>("70B3D57ED00000DC"),
              .DevEUI = FromHex<core::DevEUI>("00AFEE7CF5ED6F1E"),
              .DevNonce = FromHex<core::DevNonce>("CC85"),
          },
      .MIC = {0x58, 0x7F, 0xE9, 0x13},
  };
}

// As it stands on the air: enciphered, so it decodes as raw bytes and its last four bytes are the
// enciphered MIC.
inline constexpr std::string_view kJoinAccept =
    "20 4DD85AE608B87FC4889970B7D2042C9E72959B0057AED6094B16003D F12DE145";

inline PHYPayload JoinAcceptEnciphered() {
  return PHYPayload{
      .MHDR = {.MType = MType::kJoinAccept, .Major = Major::kLoRaWANR1},
      .Payload = RawPayload{.Bytes = {0x4D, 0xD8, 0x5A, 0xE6, 0x08, 0xB8, 0x7F, 0xC4, 0x88, 0x99,
                                      0x70, 0xB7, 0xD2, 0x04, 0x2C, 0x9E, 0x72, 0x95, 0x9B, 0x00,
                                      0x57, 0xAE, 0xD6, 0x09, 0x4B, 0x16, 0x00, 0x3D}},
      .MIC = {0xF1, 0x2D, 0xE1, 0x45},
  };
}

inline PHYPayload JoinAcceptClear() {
  return PHYPayload{
      .MHDR = {.MType = MType::kJoinAccept, .Major = Major::kLoRaWANR1},
      .Payload =
          JoinAcceptPayload{
              .AppNonce = FromHex<core::AppNonce>("E5063A"),
              .NetID = FromHex<core::NetID>("000013"),
              .DevAddr = FromHex<core::DevAddr>("26012E43"),
              .DLSettings = {.Rx1DROffset = 0, .Rx2DR = 3},
              .RxDelay = 1,
              .CFList =
                  std::vector<std::uint32_t>{867100000, 867300000, 867500000, 867700000, 867900000},
          },
      .MIC = {0x55, 0x12, 0x1D, 0xE0},
  };
}

}  // namespace trevalon::phy::testkit
