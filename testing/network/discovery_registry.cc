/*
 * Keeps announcements in one vector, in the order they were first made, and looks them up by
 * linear search. An ID and a service name together identify an entry, and Announce keeps that pair
 * unique. The mutex is held wherever the vector is read or changed, and results are copies, so a
 * caller can use them while other threads change the registry. The three GetBy lookups go through
 * Find, which takes the lock for them.
 */
#include "testing/network/discovery_registry.h"

#include <algorithm>

namespace trevalon::testkit::network {
namespace {

using ::discovery::Announcement;
using ::discovery::Metadata;

// The value of the chosen variant, as bytes.
std::string Value(const Metadata& m) {
  switch (m.metadata_case()) {
    case Metadata::kGatewayId:
      return m.gateway_id();
    case Metadata::kDevAddrPrefix:
      return m.dev_addr_prefix();
    case Metadata::kAppId:
      return m.app_id();
    case Metadata::kAppEui:
      return m.app_eui();
    case Metadata::METADATA_NOT_SET:
      break;
  }
  return {};
}

// The kind is compared too, since an application and a gateway may have the same ID text. Two
// items with no variant set are equal.
bool SameMetadata(const Metadata& a, const Metadata& b) {
  return a.metadata_case() == b.metadata_case() && Value(a) == Value(b);
}

}  // namespace

void DiscoveryRegistry::Announce(const Announcement& announcement) {
  std::lock_guard lock(mu_);
  for (auto& a : announcements_) {
    if (a.id() == announcement.id() && a.service_name() == announcement.service_name()) {
      // The whole message is replaced, so metadata added since the earlier announcement goes
      // unless the new one holds it too.
      a = announcement;
      return;
    }
  }
  announcements_.push_back(announcement);
}

bool DiscoveryRegistry::AddMetadata(const std::string& id,
                                    const std::string& service_name,
                                    const Metadata& metadata) {
  std::lock_guard lock(mu_);
  for (auto& a : announcements_) {
    if (a.id() != id || a.service_name() != service_name) continue;
    for (const auto& m : a.metadata()) {
      if (SameMetadata(m, metadata)) return true;
    }
    *a.add_metadata() = metadata;
    return true;
  }
  return false;
}

bool DiscoveryRegistry::DeleteMetadata(const std::string& id,
                                       const std::string& service_name,
                                       const Metadata& metadata) {
  std::lock_guard lock(mu_);
  for (auto& a : announcements_) {
    if (a.id() != id || a.service_name() != service_name) continue;
    auto* list = a.mutable_metadata();
    // Runs from the back, because a removal shifts the later items down: with equal items at 1 and
    // 2, a forward loop would remove 1 and then step over the other.
    for (int i = list->size() - 1; i >= 0; --i) {
      if (SameMetadata(list->Get(i), metadata)) list->DeleteSubrange(i, 1);
    }
    return true;
  }
  return false;
}

std::optional<Announcement> DiscoveryRegistry::Get(const std::string& id,
                                                   const std::string& service_name) const {
  std::lock_guard lock(mu_);
  for (const auto& a : announcements_) {
    if (a.id() == id && a.service_name() == service_name) return a;
  }
  return std::nullopt;
}

std::vector<Announcement> DiscoveryRegistry::GetAll(const std::string& service_name) const {
  std::lock_guard lock(mu_);
  std::vector<Announcement> out;
  for (const auto& a : announcements_) {
    if (service_name.empty() || a.service_name() == service_name) out.push_back(a);
  }
  return out;
}

// Takes the lock itself, and mu_ is not recursive, so a caller must not hold it. With several
// matches the earliest entry in the vector wins.
std::optional<Announcement> DiscoveryRegistry::Find(const std::string& service_name,
                                                    Metadata::MetadataCase kind,
                                                    const std::string& value) const {
  std::lock_guard lock(mu_);
  for (const auto& a : announcements_) {
    if (a.service_name() != service_name) continue;
    bool found = std::any_of(a.metadata().begin(), a.metadata().end(), [&](const Metadata& m) {
      return m.metadata_case() == kind && Value(m) == value;
    });
    if (found) return a;
  }
  return std::nullopt;
}

std::optional<Announcement> DiscoveryRegistry::GetByAppID(const std::string& app_id) const {
  return Find("handler", Metadata::kAppId, app_id);
}

std::optional<Announcement> DiscoveryRegistry::GetByGatewayID(const std::string& gateway_id) const {
  return Find("router", Metadata::kGatewayId, gateway_id);
}

std::optional<Announcement> DiscoveryRegistry::GetByAppEUI(const std::string& app_eui) const {
  return Find("handler", Metadata::kAppEui, app_eui);
}

}  // namespace trevalon::testkit::network
