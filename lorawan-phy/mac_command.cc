/*
 * Splits a byte string into MAC commands and joins commands back into bytes, both by one table of
 * payload sizes per CID and direction. Reading goes through the bytes once and hands the list over
 * only when it is complete. Writing measures and checks the whole list first, then fills a buffer
 * of exactly that size.
 */
#include "lorawan-phy/mac_command.h"

#include <utility>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

struct Sizes {
  std::uint8_t cid;
  std::uint8_t uplink;    // the device's command (an answer, or LinkCheckReq)
  std::uint8_t downlink;  // the network's command
};

constexpr Sizes kSizes[] = {
    {cid::kLinkCheck, 0, 2},
    {cid::kLinkADR, 1, 4},
    {cid::kDutyCycle, 0, 1},
    {cid::kRXParamSetup, 1, 4},
    {cid::kDevStatus, 2, 0},
    {cid::kNewChannel, 1, 5},
    {cid::kRXTimingSetup, 0, 1},
};

}  // namespace

std::optional<std::size_t> MACCommandPayloadSize(std::uint8_t cid, Direction direction) {
  for (const Sizes& s : kSizes) {
    // A size of 0 is still a known size; only a CID without a row gives none.
    if (s.cid == cid) return direction == Direction::kUplink ? s.uplink : s.downlink;
  }
  return std::nullopt;
}

Result<std::vector<MACCommand>> UnmarshalMACCommands(std::span<const std::uint8_t> data,
                                                     Direction direction) {
  std::vector<MACCommand> commands;
  TREVALON_RETURN_IF_ERROR(internal::ReadMACCommands(data, direction, commands));
  return commands;
}

Result<std::vector<std::uint8_t>> MarshalMACCommands(std::span<const MACCommand> commands,
                                                     Direction direction) {
  std::size_t size = 0;
  if (auto code = internal::MACCommandsSize(commands, direction, size)) return Err(*code);
  std::vector<std::uint8_t> out(size);
  internal::Writer w(out);
  internal::WriteMACCommands(commands, w);
  return out;
}

namespace internal {

Error ReadMACCommands(std::span<const std::uint8_t> data,
                      Direction direction,
                      std::vector<MACCommand>& out) {
  // Commands gather in a local list, so that a failure halfway leaves `out` alone.
  std::vector<MACCommand> commands;
  Reader r(data);
  std::uint8_t id = 0;
  while (r.TakeByte(id)) {
    MACCommand& c = commands.emplace_back();
    c.CID = id;
    const auto known = MACCommandPayloadSize(id, direction);
    std::span<const std::uint8_t> payload;
    if (!known) {
      // Without a size the next CID cannot be found; taking the rest also ends the loop.
      payload = r.TakeRest();
    } else if (!r.Take(*known, payload)) {
      // Example: 03 51 FF 00 as a downlink, where LinkADR needs 4 bytes and 3 remain.
      return Err(ErrorCode::kMACCommandTooShort);
    }
    c.Payload.assign(payload.begin(), payload.end());
  }
  out = std::move(commands);
  return Error();
}

}  // namespace internal

}  // namespace trevalon::phy
