#include "main/migration.h"

#include <unordered_set>

#include "api/handler/device.h"
#include "core/format/format.h"

namespace trevalon::main {

Result<std::vector<std::string>> ListDeviceIDs(sdk::DeviceManager& source,
                                               std::uint64_t page_size) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  std::uint64_t offset = 0;
  while (true) {
    auto page = source.List(page_size, offset);
    if (!page.ok()) return page.error();
    std::size_t added = 0;
    for (const sdk::SparseDevice& d : *page) {
      if (seen.insert(d.DevID).second) {
        ids.push_back(d.DevID);
        ++added;
      }
    }
    if (page->size() != page_size || added == 0) break;
    offset += page_size;
  }
  return ids;
}

Error CheckSourceRecord(const sdk::Device& device,
                        std::string_view app_id,
                        std::string_view dev_id) {
  if (device.AppID != app_id || device.DevID != dev_id) {
    return Error::New("the source answered with device " + format::Quote(device.DevID) +
                      " of application " + format::Quote(device.AppID));
  }
  // Only a record read with its LoRaWAN part carries a last-seen time (the start of 1970 at the
  // least).
  if (!device.LastSeen) return Error::New("the source's record has no LoRaWAN part");
  // The record as it would be written to the target.
  api::handler::Device message;
  sdk::ToProto(device, message);
  return message.Validate();
}

bool SameDevice(const sdk::SparseDevice& source, const sdk::SparseDevice& target) {
  if (source.AppEUI.IsEmpty() || source.DevEUI.IsEmpty()) return false;
  return source.AppEUI == target.AppEUI && source.DevEUI == target.DevEUI;
}

}  // namespace trevalon::main
