// The payload of a join request: AppEUI, DevEUI and DevNonce, each least significant byte first
// on the air (18 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/eui.h"
#include "core/nonces.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

struct JoinRequestPayload {
  static constexpr std::size_t kSize = 18;

  core::AppEUI AppEUI{};
  core::DevEUI DevEUI{};
  core::DevNonce DevNonce{};

  std::vector<std::uint8_t> Marshal() const;
  // Exactly 18 bytes, else ErrorCode::kJoinRequestLength and the payload keeps what it held.
  [[nodiscard]] Error Unmarshal(std::span<const std::uint8_t> data);

  friend bool operator==(const JoinRequestPayload&, const JoinRequestPayload&) = default;
};

namespace internal {
class Writer;
void WriteJoinRequest(const JoinRequestPayload& p, Writer& w);
}  // namespace internal

}  // namespace trevalon::phy
