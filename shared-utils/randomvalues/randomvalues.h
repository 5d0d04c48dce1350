// Random test values (IDs, EUIs, addresses, nonces, radio values) drawn from a seeded source, and
// the process-wide generator of them. (The MQTT client IDs take their random part from a secure
// source of shared-utils/random, not from here.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/net_id.h"
#include "core/nonces.h"
#include "shared-utils/random/random.h"

namespace trevalon::randomvalues {

// A generator of test values over its source; it also offers the source's own four operations.
// Each value takes several draws, each locked on its own when the source is locked.
class VKLRandom final : public trevalon::random::Interface {
 public:
  explicit VKLRandom(std::unique_ptr<trevalon::random::Interface> source);

  std::vector<std::uint8_t> Bytes(std::size_t n) override;
  void FillBytes(std::span<std::uint8_t> buffer) override;
  std::int64_t Intn(std::int64_t n) override;
  std::string String(std::size_t n) override;

  // 2 to 36 lower-case letters and digits with a few single dashes or underscores inside; always
  // passes api::ValidID.
  std::string ID();
  std::string AppID();
  std::string DevID();
  bool Bool();
  // -1 to -117.
  std::int32_t RSSI();
  // One of 18 LoRaWAN channel frequencies in MHz of the 868 and 915 MHz bands.
  float Freq();
  // SF12BW125 to SF7BW125, or SF7BW250.
  std::string Datr();
  // 4/5 to 4/8.
  std::string Codr();
  // -1.9 to 5.4 in steps of 0.1.
  float LSNR();
  core::DevNonce DevNonce();
  core::AppNonce AppNonce();
  core::NetID NetID();
  core::DevAddr DevAddr();
  core::EUI64 EUI64();
  core::DevEUI DevEUI();
  core::AppEUI AppEUI();

 private:
  std::unique_ptr<trevalon::random::Interface> source_;
};

// A new generator over a seeded pseudo-random source seeded with the current time in Unix
// nanoseconds.
std::unique_ptr<VKLRandom> New();

// String of the process-wide generator.
std::string String(std::size_t n);

// The package start-up: runs the start-ups of the random sources and core, then makes the
// process-wide generator.
void Init();

}  // namespace trevalon::randomvalues
