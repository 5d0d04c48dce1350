// Decodes a LoRaWAN 1.0 uplink with the frame codec, checks its MIC and deciphers its payload.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "core/keys.h"
#include "lorawan-phy/cipher.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/phy_payload.h"

// The MIC covers the payload as enciphered, so it is checked before the payload is deciphered in
// place; swapping the two would make a good frame fail.
int main() {
  namespace phy = trevalon::phy;
  phy::Init();
  // An unconfirmed uplink on port 1 from device 49BE7DF1, frame counter 2.
  const std::array<std::uint8_t, 17> frame = {0x40,
                                              0xF1,
                                              0x7D,
                                              0xBE,
                                              0x49,
                                              0x00,
                                              0x02,
                                              0x00,
                                              0x01,
                                              0x95,
                                              0x43,
                                              0x78,
                                              0x76,
                                              0x2B,
                                              0x11,
                                              0xFF,
                                              0x0D};
  trevalon::core::AES128Key nwk_s_key;
  trevalon::core::AES128Key app_s_key;
  // An error counts as true, so the first key that does not parse ends the program. The 32 hex
  // digits give the 16 key bytes.
  if (nwk_s_key.UnmarshalText("44024241ED4CE9A68C6A8BC055233FD3") ||
      app_s_key.UnmarshalText("EC925802AE430CA77FD3DD73CB2CC588")) {
    return 1;
  }
  phy::PHYPayload uplink;
  // The 17 bytes split into MHDR 40, address F1 7D BE 49 (least significant byte first), FCtrl 00,
  // counter 02 00, port 01, four payload bytes 95 43 78 76 and the MIC 2B 11 FF 0D.
  if (auto err = uplink.Unmarshal(frame); err) {
    std::fprintf(stderr, "check_uplink: %s\n", err.Text().c_str());
    return 1;
  }
  auto valid = phy::ValidateMIC(uplink, nwk_s_key);
  // Short-circuiting keeps the order: the result is dereferenced only once ok() holds, and uplink
  // is deciphered only after a valid MIC.
  if (!valid.ok() || !*valid || phy::CipherFRMPayload(uplink, app_s_key)) {
    std::fprintf(stderr, "check_uplink: the MIC does not check\n");
    return 1;
  }
  // std::get cannot throw here, because CipherFRMPayload succeeds only on a MACPayload.
  const auto& payload = std::get<phy::MACPayload>(uplink.Payload);
  const std::string text(payload.FRMPayload.begin(), payload.FRMPayload.end());
  std::printf("%s FCnt %u: MIC valid, payload \"%s\"\n",
              payload.FHDR.DevAddr.String().c_str(),
              static_cast<unsigned>(payload.FHDR.FCnt),
              text.c_str());
  return 0;
}
