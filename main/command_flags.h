// The command's flags, their defaults and usage texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app-sdk/config.h"
#include "main/flags.h"

namespace trevalon::main {

// The network's public servers, the defaults of the server flags.
inline constexpr std::string_view kDefaultAccountServer = sdk::kCommunityAccountServer;
inline constexpr std::string_view kDefaultDiscoveryServer = sdk::kCommunityDiscoveryServer;

struct Flags {
  std::string source_account_server;
  std::string target_account_server;
  std::string source_discovery_server;
  std::string target_discovery_server;
  std::string source_app_id;
  std::string target_app_id;
  std::string source_access_key;
  std::string target_access_key;
  std::string device_id;
  bool all = false;
  bool insecure_skip_verify = false;
  std::vector<std::string> ca;
};

// The flag set "trevalon" writing into `flags`, which must outlive it.
std::unique_ptr<FlagSet> NewCommandFlagSet(Flags& flags);

}  // namespace trevalon::main
