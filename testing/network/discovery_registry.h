// The announcements of the local network's discovery server, shared by the server and the
// handlers that announce themselves in-process.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/discovery/discovery.pb.h"

namespace trevalon::testkit::network {

class DiscoveryRegistry {
 public:
  // Adds the announcement, or replaces the one with the same ID and service name in its place.
  void Announce(const ::discovery::Announcement& announcement);
  // Adds the metadata to the announcement unless it already holds an equal item; false when there
  // is no such announcement.
  bool AddMetadata(const std::string& id,
                   const std::string& service_name,
                   const ::discovery::Metadata& metadata);
  // Removes every equal item; false when there is no such announcement.
  bool DeleteMetadata(const std::string& id,
                      const std::string& service_name,
                      const ::discovery::Metadata& metadata);

  std::optional<::discovery::Announcement> Get(const std::string& id,
                                               const std::string& service_name) const;
  // Every announcement of the service, or every announcement for an empty name, in order.
  std::vector<::discovery::Announcement> GetAll(const std::string& service_name) const;
  // The first handler announcement whose metadata names the application.
  std::optional<::discovery::Announcement> GetByAppID(const std::string& app_id) const;
  // The first router announcement whose metadata names the gateway.
  std::optional<::discovery::Announcement> GetByGatewayID(const std::string& gateway_id) const;
  // The first handler announcement whose metadata holds the AppEUI's 8 bytes.
  std::optional<::discovery::Announcement> GetByAppEUI(const std::string& app_eui) const;

 private:
  std::optional<::discovery::Announcement> Find(const std::string& service_name,
                                                ::discovery::Metadata::MetadataCase kind,
                                                const std::string& value) const;

  mutable std::mutex mu_;
  std::vector<::discovery::Announcement> announcements_;
};

}  // namespace trevalon::testkit::network
