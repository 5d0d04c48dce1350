// The payload of a join accept in clear: AppNonce, NetID, DevAddr, the downlink settings, the RX
// delay and an optional list of five channel frequencies (CFList), 12 or 28 bytes. On the air it is
// enciphered together with its MIC (see cipher.h); an enciphered one travels as a RawPayload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dev_addr.h"
#include "core/net_id.h"
#include "core/nonces.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// One byte on the air: bit 7 RFU, the RX1 data-rate offset in bits 6 to 4, the RX2 data rate in
// bits 3 to 0.
struct DLSettings {
  std::uint8_t Rx1DROffset = 0;
  std::uint8_t Rx2DR = 0;

  friend bool operator==(const DLSettings&, const DLSettings&) = default;
};

struct JoinAcceptPayload {
  static constexpr std::size_t kSize = 12;
  static constexpr std::size_t kSizeWithCFList = 28;
  static constexpr std::size_t kCFListFrequencies = 5;

  core::AppNonce AppNonce{};
  core::NetID NetID{};
  core::DevAddr DevAddr{};
  phy::DLSettings DLSettings{};
  // The whole byte (the delay in its low four bits).
  std::uint8_t RxDelay = 0;
  // Channel frequencies in Hz; each is sent in units of 100 Hz in three bytes, followed by one RFU
  // byte. An encodable list holds exactly 5.
  std::optional<std::vector<std::uint32_t>> CFList{};

  // The 12 or 28 clear bytes. Fails with ErrorCode::kRx1DROffsetRange, ErrorCode::kRx2DRRange,
  // ErrorCode::kCFListLength or ErrorCode::kCFListFrequency.
  [[nodiscard]] Result<std::vector<std::uint8_t>> Marshal() const;
  // Exactly 12 or 28 bytes, else ErrorCode::kJoinAcceptLength and the payload keeps what it held.
  // The RFU bit of the settings and the RFU byte of the CF list are dropped.
  [[nodiscard]] Error Unmarshal(std::span<const std::uint8_t> data);

  friend bool operator==(const JoinAcceptPayload&, const JoinAcceptPayload&) = default;
};

namespace internal {
class Writer;
[[nodiscard]] Result<std::size_t> JoinAcceptSize(const JoinAcceptPayload& p);
void WriteJoinAccept(const JoinAcceptPayload& p, Writer& w);
}  // namespace internal

}  // namespace trevalon::phy
