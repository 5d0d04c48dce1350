// The client of the discovery service (discovery.Discovery): announcing a component, listing and
// getting announcements, adding and deleting metadata, and the lookups by AppID, gateway ID and
// AppEUI.
#pragma once

#include <memory>

#include "api/discovery/announcement.h"
#include "api/discovery/requests.h"
#include "api/protobuf/empty.h"
#include "shared-utils/grpc/invoke.h"

namespace trevalon::api::discovery {

// One operation per method, each a unary call of its method on the connection (rpc::Stub). The
// methods that return nothing reply with google.protobuf.Empty.
class DiscoveryClient final : public rpc::Stub {
 public:
  explicit DiscoveryClient(rpc::ConnPtr cc) : Stub(std::move(cc)) {}

  const Unary<MetadataRequest, protobuf::Empty> AddMetadata{this,
                                                            {"/discovery.Discovery/AddMetadata"}};
  const Unary<Announcement, protobuf::Empty> Announce{this, {"/discovery.Discovery/Announce"}};
  const Unary<MetadataRequest, protobuf::Empty> DeleteMetadata{
      this, {"/discovery.Discovery/DeleteMetadata"}};
  const Unary<GetRequest, Announcement> Get{this, {"/discovery.Discovery/Get"}};
  const Unary<GetServiceRequest, AnnouncementsResponse> GetAll{this,
                                                               {"/discovery.Discovery/GetAll"}};
  const Unary<GetByAppEUIRequest, Announcement> GetByAppEUI{this,
                                                            {"/discovery.Discovery/GetByAppEUI"}};
  const Unary<GetByAppIDRequest, Announcement> GetByAppID{this,
                                                          {"/discovery.Discovery/GetByAppID"}};
  const Unary<GetByGatewayIDRequest, Announcement> GetByGatewayID{
      this, {"/discovery.Discovery/GetByGatewayID"}};
};

// A client on `cc`, which may be absent (its calls then fail). Does no I/O.
std::unique_ptr<DiscoveryClient> NewDiscoveryClient(rpc::ConnPtr cc);

}  // namespace trevalon::api::discovery
