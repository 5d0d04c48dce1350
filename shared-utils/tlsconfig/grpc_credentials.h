// gRPC transport credentials made from TLS settings.
#pragma once

#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <memory>
#include <string>

#include "shared-utils/tlsconfig/tlsconfig.h"

namespace trevalon::tlsconfig {

// What a gRPC channel needs to speak TLS as the settings say: the channel credentials, and the
// server name that the channel's arguments must carry when it is not the dialled host.
struct GrpcCredentials {
  std::shared_ptr<::grpc::ChannelCredentials> channel;
  std::string server_name;

  // Sets the server name, when there is one, as the name that the server's certificate is checked
  // against.
  void ApplyTo(::grpc::ChannelArguments& args) const;
};

// Credentials from the settings; without settings, the platform's system roots and the dialled
// host. An empty set of roots trusts no server.
GrpcCredentials NewGrpcCredentials(const Config* config);
inline GrpcCredentials NewGrpcCredentials(const Config& config) {
  return NewGrpcCredentials(&config);
}

}  // namespace trevalon::tlsconfig
