// The client of the discovery service (discovery.Discovery): announcing a component, listing and
// getting announcements, adding and deleting metadata, and the three lookups.
#pragma once

#include <memory>

#include "api/discovery/announcement.h"
#include "api/discovery/requests.h"
#include "api/protobuf/empty.h"
#include "shared-utils/grpc/conn/conn.h"
#include "utils/errors/error.h"

namespace trevalon::api::discovery {

// Each operation makes one unary call "/discovery.Discovery/<operation>" on the connection with the
// caller's context and options, and returns the reply, or the call's error unchanged (no retry,
// wrapping or logging). The methods that return nothing reply with google.protobuf.Empty.
class DiscoveryClient {
 public:
  virtual ~DiscoveryClient() = default;

  virtual Result<protobuf::Empty> AddMetadata(const context::Context& ctx,
                                              const MetadataRequest& in,
                                              const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> Announce(const context::Context& ctx,
                                           const Announcement& in,
                                           const rpc::CallOptions& opts = {}) = 0;
  virtual Result<protobuf::Empty> DeleteMetadata(const context::Context& ctx,
                                                 const MetadataRequest& in,
                                                 const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Announcement> Get(const context::Context& ctx,
                                   const GetRequest& in,
                                   const rpc::CallOptions& opts = {}) = 0;
  virtual Result<AnnouncementsResponse> GetAll(const context::Context& ctx,
                                               const GetServiceRequest& in,
                                               const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Announcement> GetByAppEUI(const context::Context& ctx,
                                           const GetByAppEUIRequest& in,
                                           const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Announcement> GetByAppID(const context::Context& ctx,
                                          const GetByAppIDRequest& in,
                                          const rpc::CallOptions& opts = {}) = 0;
  virtual Result<Announcement> GetByGatewayID(const context::Context& ctx,
                                              const GetByGatewayIDRequest& in,
                                              const rpc::CallOptions& opts = {}) = 0;
};

// A client on `cc`, which it borrows: it never opens, checks or closes it. Does no I/O.
std::unique_ptr<DiscoveryClient> NewDiscoveryClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::discovery
