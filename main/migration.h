// The steps of a migration that decide what is moved and what is never touched: the listing of the
// source in pages, the check of a source record before it is written, what counts as the same
// device in the target, and whether the target holds what was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app-sdk/device.h"
#include "app-sdk/device_manager.h"
#include "utils/errors/error.h"

namespace trevalon::main {

// Devices asked for per listing request: a page stays far below the 4 MiB limit of a gRPC reply.
inline constexpr std::uint64_t kListPageSize = 1000;
// The most IDs that a listing may bring: a source that lists more is taken for one that never ends.
inline constexpr std::uint64_t kMaxListedIDs = 1'000'000;

// The IDs of every device of the source, listed in pages of `page_size` (limit and offset) until a
// page is shorter than the limit. A page longer than the limit means that the server does not page:
// that page is the whole list. A full page that brings no new ID ends the listing too, so that a
// server that ignores the offset cannot keep it going. Each ID is taken once, in the order first
// listed. Fails with the first failed request's error, unchanged, or, as soon as the pages have
// brought more than `max_ids` IDs (repeats counted), with "the source listed more than <max_ids>
// devices", so that neither the requests nor the memory they take can grow without end.
[[nodiscard]] Result<std::vector<std::string>> ListDeviceIDs(
    sdk::DeviceManager& source,
    std::uint64_t page_size = kListPageSize,
    std::uint64_t max_ids = kMaxListedIDs);

// Why the record that the source returned for `dev_id` of `app_id` must not be written to the
// target: it names another device, it came without its LoRaWAN part, or it fails validation. No
// error for a usable record.
[[nodiscard]] Error CheckSourceRecord(const sdk::Device& device,
                                      std::string_view app_id,
                                      std::string_view dev_id);

// Whether the target's record is the copy that an earlier run made of the source's: the same
// AppEUI and the same DevEUI, neither of them all zero.
bool SameDevice(const sdk::SparseDevice& source, const sdk::SparseDevice& target);

// Why the record that the target holds is not the device `written` there: another application or
// device ID, another AppEUI, DevEUI, DevAddr, NwkSKey, AppSKey or AppKey ("the target's record has
// another AppSKey"), or a frame counter lower than written ("the target's record has FCntUp 3,
// lower than 100"). Higher counters are the device's own traffic since the write. No error when the
// target holds the device.
[[nodiscard]] Error VerifyTargetRecord(const sdk::Device& written, const sdk::Device& stored);

// Whether two dial addresses ("host:port") reach the same socket address: the hosts are resolved,
// so that "localhost:1900" and "127.0.0.1:1900" are one. False when either does not resolve.
bool SameResolvedAddress(std::string_view a, std::string_view b);

}  // namespace trevalon::main
