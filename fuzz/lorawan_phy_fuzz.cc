// Decodes arbitrary input as a LoRaWAN frame and as MAC command lists of both directions. Decoding
// must stay within the input (the sanitizers watch); whatever decodes must encode, and that
// encoding must decode to an equal record. The MIC and cipher operations run on every decoded
// frame and must not fail on it in any way other than an error value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "lorawan-phy/cipher.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/mac_command.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/phy_payload.h"

namespace phy = trevalon::phy;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void RoundTripFrame(std::span<const std::uint8_t> input) {
  phy::PHYPayload p;
  if (p.Unmarshal(input)) return;
  auto bytes = p.Marshal();
  Check(bytes.ok());
  phy::PHYPayload again;
  Check(!again.Unmarshal(*bytes) && again == p);

  const trevalon::core::AES128Key key({0x2B,
                                       0x7E,
                                       0x15,
                                       0x16,
                                       0x28,
                                       0xAE,
                                       0xD2,
                                       0xA6,
                                       0xAB,
                                       0xF7,
                                       0x15,
                                       0x88,
                                       0x09,
                                       0xCF,
                                       0x4F,
                                       0x3C});
  (void)phy::ComputeMIC(p, key);
  phy::PHYPayload ciphered = p;
  if (!phy::CipherFRMPayload(ciphered, key)) {
    Check(!phy::CipherFRMPayload(ciphered, key) && ciphered == p);
  }
  if (const auto* raw = std::get_if<phy::RawPayload>(&p.Payload)) {
    // Raw join-accept bytes read as if they were clear.
    phy::JoinAcceptPayload clear;
    if (!clear.Unmarshal(raw->Bytes)) {
      auto clear_bytes = clear.Marshal();
      phy::JoinAcceptPayload clear_again;
      Check(clear_bytes.ok() && !clear_again.Unmarshal(*clear_bytes) && clear_again == clear);
    }
    phy::PHYPayload deciphered = p;
    if (!phy::DecipherJoinAccept(deciphered, key)) {
      (void)phy::ComputeMIC(deciphered, key);
      Check(!phy::EncipherJoinAccept(deciphered, key));
    }
  }
}

void RoundTripCommands(std::span<const std::uint8_t> input, phy::Direction direction) {
  auto commands = phy::UnmarshalMACCommands(input, direction);
  if (!commands.ok()) return;
  auto bytes = phy::MarshalMACCommands(*commands, direction);
  Check(bytes.ok() && std::equal(bytes->begin(), bytes->end(), input.begin(), input.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  phy::Init();
  const std::span<const std::uint8_t> input(data, size);
  RoundTripFrame(input);
  RoundTripCommands(input, phy::Direction::kUplink);
  RoundTripCommands(input, phy::Direction::kDownlink);
  return 0;
}
