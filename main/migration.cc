#include "main/migration.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <set>
#include <unordered_set>

#include "api/handler/device.h"
#include "core/format/format.h"
#include "shared-utils/grpc/conn.h"

namespace trevalon::main {

Result<std::vector<std::string>> ListDeviceIDs(sdk::DeviceManager& source,
                                               std::uint64_t page_size,
                                               std::uint64_t max_ids) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  std::uint64_t offset = 0;
  std::uint64_t listed = 0;
  while (true) {
    TREVALON_ASSIGN_OR_RETURN(auto page, source.List(page_size, offset));
    listed += page.size();
    if (listed > max_ids) {
      return Error::Plain("the source listed more than " + std::to_string(max_ids) + " devices");
    }
    std::size_t added = 0;
    for (const sdk::SparseDevice& d : page) {
      if (seen.insert(d.DevID).second) {
        ids.push_back(d.DevID);
        ++added;
      }
    }
    if (page.size() != page_size || added == 0) break;
    offset += page_size;
  }
  return ids;
}

Error CheckSourceRecord(const sdk::Device& device,
                        std::string_view app_id,
                        std::string_view dev_id) {
  if (device.AppID != app_id || device.DevID != dev_id) {
    return Error::New("the source answered with device " + core::format::Quote(device.DevID) +
                      " of application " + core::format::Quote(device.AppID));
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

namespace {

template <class T>
bool SameOptional(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

Error VerifyTargetRecord(const sdk::Device& written, const sdk::Device& stored) {
  auto another = [](std::string_view field) {
    return Error::Plain("the target's record has another " + std::string(field));
  };
  if (stored.AppID != written.AppID) return another("AppID");
  if (stored.DevID != written.DevID) return another("DevID");
  if (stored.AppEUI != written.AppEUI) return another("AppEUI");
  if (stored.DevEUI != written.DevEUI) return another("DevEUI");
  if (!SameOptional(stored.DevAddr, written.DevAddr)) return another("DevAddr");
  if (!SameOptional(stored.NwkSKey, written.NwkSKey)) return another("NwkSKey");
  if (!SameOptional(stored.AppSKey, written.AppSKey)) return another("AppSKey");
  if (!SameOptional(stored.AppKey, written.AppKey)) return another("AppKey");
  auto lower = [](std::string_view field, std::uint32_t stored_count, std::uint32_t written_count) {
    return Error::Plain("the target's record has " + std::string(field) + " " +
                        std::to_string(stored_count) + ", lower than " +
                        std::to_string(written_count));
  };
  if (stored.FCntUp < written.FCntUp) return lower("FCntUp", stored.FCntUp, written.FCntUp);
  if (stored.FCntDown < written.FCntDown) {
    return lower("FCntDown", stored.FCntDown, written.FCntDown);
  }
  return Error();
}

namespace {

// The socket addresses that a dial address resolves to, as bytes; none when it does not split or
// resolve.
std::set<std::string> Resolve(std::string_view address) {
  const rpc::HostPort target(address);
  std::set<std::string> out;
  if (target.Err()) return out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.Host().c_str(), target.Port().c_str(), &hints, &found) != 0) return out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    out.emplace(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen);
  }
  ::freeaddrinfo(found);
  return out;
}

}  // namespace

bool SameResolvedAddress(std::string_view a, std::string_view b) {
  const std::set<std::string> first = Resolve(a);
  for (const std::string& addr : Resolve(b)) {
    if (first.count(addr) != 0) return true;
  }
  return false;
}

}  // namespace trevalon::main
