/*
 * Registers the command's flags, tying each to a member of the caller's Flags and storing its
 * default there, so the struct is usable before any argument is parsed; parsing later writes
 * through the same pointers.
 */
#include "main/command_flags.h"

namespace trevalon::main {

std::unique_ptr<FlagSet> NewCommandFlagSet(Flags& flags) {
  auto set = std::make_unique<FlagSet>("trevalon");
  set->StringVar(&flags.source_account_server,
                 "source-account-server",
                 std::string(kDefaultAccountServer),
                 "account server for the source application");
  set->StringVar(&flags.target_account_server,
                 "target-account-server",
                 std::string(kDefaultAccountServer),
                 "account server for the target application");
  set->StringVar(&flags.source_discovery_server,
                 "source-discovery-server",
                 std::string(kDefaultDiscoveryServer),
                 "discovery server for the source application");
  set->StringVar(&flags.target_discovery_server,
                 "target-discovery-server",
                 std::string(kDefaultDiscoveryServer),
                 "discovery server for the target application");
  // A string flag takes the argument after it whatever that looks like: "--source-app-id --all"
  // stores "--all" as the id and leaves all false.
  set->StringVar(&flags.source_app_id, "source-app-id", "", "id of the source application");
  set->StringVar(&flags.target_app_id, "target-app-id", "", "id of the target application");
  set->StringVar(
      &flags.source_access_key, "source-access-key", "", "access key of the source application");
  set->StringVar(
      &flags.target_access_key, "target-access-key", "", "access key of the target application");
  set->StringVar(&flags.device_id, "device-id", "", "id of the device to migrate");
  set->BoolVar(&flags.all, "all", false, "migrate all devices");
  set->BoolVar(&flags.insecure_skip_verify,
               "insecure-skip-verify",
               false,
               "Skip TLS certificate verification");
  // Values add up and are split as CSV: "--ca a.pem,b.pem" and "--ca a.pem --ca b.pem" both give
  // two paths, while a path that holds a comma needs double quotes around it.
  set->StringSliceVar(&flags.ca, "ca", {}, "path to CA certificate file");
  return set;
}

}  // namespace trevalon::main
