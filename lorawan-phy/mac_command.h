// MAC commands as they stand in FOpts (or in a port-0 FRMPayload): a one-byte command identifier
// (CID) followed by a payload whose size LoRaWAN 1.0 fixes per CID and direction. A command of
// unknown size (RFU or proprietary CID) can only be read as the rest of its list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"
#include "lorawan-phy/mhdr.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// The CIDs of LoRaWAN 1.0; each names a request in one direction and its answer in the other.
namespace cid {
inline constexpr std::uint8_t kLinkCheck = 0x02;
inline constexpr std::uint8_t kLinkADR = 0x03;
inline constexpr std::uint8_t kDutyCycle = 0x04;
inline constexpr std::uint8_t kRXParamSetup = 0x05;
inline constexpr std::uint8_t kDevStatus = 0x06;
inline constexpr std::uint8_t kNewChannel = 0x07;
inline constexpr std::uint8_t kRXTimingSetup = 0x08;
}  // namespace cid

struct MACCommand {
  std::uint8_t CID = 0;
  // The payload bytes as they stand in the frame, without the CID.
  std::vector<std::uint8_t> Payload{};

  friend bool operator==(const MACCommand&, const MACCommand&) = default;
};

// The payload size of the command in that direction; none for a CID of unknown size.
std::optional<std::size_t> MACCommandPayloadSize(std::uint8_t cid, Direction direction);

// Reads a list of commands. A command of unknown size takes every byte after its CID; a known one
// that is cut short fails with ErrorCode::kMACCommandTooShort.
[[nodiscard]] Result<std::vector<MACCommand>> UnmarshalMACCommands(
    std::span<const std::uint8_t> data, Direction direction);

// Writes a list of commands. A known command whose payload is not of its size fails with
// ErrorCode::kMACCommandSize, a command of unknown size before the last with
// ErrorCode::kMACCommandNotLast: either would be read back as other commands.
[[nodiscard]] Result<std::vector<std::uint8_t>> MarshalMACCommands(
    std::span<const MACCommand> commands, Direction direction);

namespace internal {
class Reader;

// The encoded size of the list into `size`, after the checks of MarshalMACCommands: the code of the
// first that fails, none when all pass. `Command` is the codec's MACCommand or another shape of a
// command with a CID, of which the low 8 bits count, and Payload bytes, so that commands held
// elsewhere are measured and written by this same code. The measuring functions of the encoder
// give codes rather than errors, so that the frame paths carry no error object until one fails.
template <class Command>
[[nodiscard, gnu::always_inline]] inline std::optional<ErrorCode> MACCommandsSize(
    std::span<const Command> commands, Direction direction, std::size_t& size) {
  size = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    const auto known = MACCommandPayloadSize(static_cast<std::uint8_t>(c.CID), direction);
    if (known && c.Payload.size() != *known) return ErrorCode::kMACCommandSize;
    if (!known && i + 1 != commands.size()) return ErrorCode::kMACCommandNotLast;
    size += 1 + c.Payload.size();
  }
  return std::nullopt;
}
// Writes a list that MACCommandsSize accepted.
template <class Command>
[[gnu::always_inline]] inline void WriteMACCommands(std::span<const Command> commands, Writer& w) {
  for (const Command& c : commands) {
    w.Byte(static_cast<std::uint8_t>(c.CID));
    w.Bytes(c.Payload);
  }
}
// Reads the commands of `data` into `out` (replacing its content); `out` is unchanged on failure.
[[nodiscard]] Error ReadMACCommands(std::span<const std::uint8_t> data,
                                    Direction direction,
                                    std::vector<MACCommand>& out);
}  // namespace internal

}  // namespace trevalon::phy
