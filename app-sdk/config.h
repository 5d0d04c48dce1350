// The application client's configuration, its constructors, and the package settings that every
// client starts from.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "shared-utils/grpc/conn.h"
#include "shared-utils/log/log.h"
#include "shared-utils/tlsconfig/tlsconfig.h"

namespace trevalon::sdk {

class Client;
using ClientPtr = std::shared_ptr<Client>;

// The network's public servers.
inline constexpr std::string_view kCommunityAccountServer = "https://account.vornakel.example";
inline constexpr std::string_view kCommunityDiscoveryServer = "discovery.vornakel.example:1900";

// A value; only NewConfig and NewCommunityConfig make a configuration that NewClient takes.
struct ClientConfig {
  // Where the client logs.
  log::Logger Logger;
  // Sent as "service-name" and "service-version" on every call.
  std::string ClientName;
  std::string ClientVersion;
  // The TLS settings of the discovery connection (never of the handler connection); absent: the
  // platform's default trust.
  std::shared_ptr<const tlsconfig::Config> TLSConfig;
  // When not empty, the client keeps an account-server handle for it (and sends it nothing).
  std::string AccountServerAddress;
  std::string AccountServerClientID;
  std::string AccountServerClientSecret;
  // Host and port of the discovery server.
  std::string DiscoveryServerAddress;
  // Dial the discovery server in plain text instead of TLS.
  bool DiscoveryServerInsecure = false;
  // Carried only: the handler is always found through discovery.
  std::string HandlerAddress;
  // The deadline of every remote call of the client and its managers.
  std::chrono::nanoseconds RequestTimeout{0};
  // How long a dial of the discovery server or the handler waits for the connection to be ready
  // before it fails with the deadline error; zero or less: no limit.
  std::chrono::nanoseconds DialTimeout{0};

  // A client of this configuration for the application; does no input or output. Stops the
  // process with "vkl-sdk: ClientConfig not initialized. Use vklsdk.NewConfig or
  // vklsdk.NewCommunityConfig to generate your configuration" for a configuration that no
  // constructor made.
  ClientPtr NewClient(std::string app_id, std::string app_access_key) const;

 private:
  friend ClientConfig NewConfig(std::string client_name,
                                std::string account_server_address,
                                std::string discovery_server_address);
  bool initialized_ = false;
};

// A configuration with the default logger as it is now, the client name as name and account-server
// client ID, the package's ClientVersion, the two addresses, a request timeout of 10 seconds and a
// dial limit of 30 seconds; everything else empty. Does no input or output.
ClientConfig NewConfig(std::string client_name,
                       std::string account_server_address,
                       std::string discovery_server_address);
// NewConfig for the network's public servers.
ClientConfig NewCommunityConfig(std::string client_name);

// The version that NewConfig puts in a configuration; "2.x.x" until a caller changes it.
std::string& ClientVersion();
// The dial options every dial of a client starts from, built by Init(): the call logger as the
// unary chain, the stream restarter and the stream logger as the stream chain, and blocking dials.
// A caller may change them before it makes clients.
rpc::DialOptions& DialOptions();

// The package start-up: the start-ups of the packages the client uses, then DialOptions.
void Init();

}  // namespace trevalon::sdk
