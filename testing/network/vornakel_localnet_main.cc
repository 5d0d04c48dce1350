// vornakel-localnet: the local Vornakel network as a program, for the demo and for trying the
// command by hand.
//
//   vornakel-localnet [--seeds FILE] [--app APP_ID:ACCESS_KEY[:DEVICES]]... [--state-dir DIR]
//     Starts a discovery server and one handler per application, seeds the applications, prints
//     DISCOVERY_ADDRESS=..., CA_FILE=..., STATE_DIR=... and READY on standard output and serves
//     until SIGINT or SIGTERM.
//
//   vornakel-localnet --list --discovery-server ADDR --ca FILE --app-id APP_ID [--json]
//     Asks the network, as any client would, for the devices of an application and prints them.
//     The access key comes from the environment variable VORNAKEL_ACCESS_KEY.
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/discovery/discovery.grpc.pb.h"
#include "api/handler/handler.grpc.pb.h"
#include "testing/network/local_network.h"
#include "testing/network/seeds.h"

namespace {

using trevalon::testkit::network::LocalNetwork;
using trevalon::testkit::network::SeedApplication;

// Goes to standard error with exit status 2 for wrong usage, and to standard output with status 0
// for --help.
constexpr const char* kUsage =
    "usage: vornakel-localnet [--seeds FILE] [--app APP_ID:ACCESS_KEY[:DEVICES]]... "
    "[--state-dir DIR]\n"
    "       vornakel-localnet --list --discovery-server ADDR --ca FILE --app-id APP_ID [--json]\n"
    "         (the access key comes from VORNAKEL_ACCESS_KEY)\n";

// The command line as ParseFlags leaves it. Serve reads `apps`, `seeds` and `state_dir`; List
// reads `json`, `discovery_server`, `ca` and `app_id`. Both take an empty `std::string` member as
// a flag that was not given, except that Serve hands `state_dir` on as it is.
struct Flags {
  std::vector<std::string> apps;
  std::string seeds;
  std::string state_dir;
  bool list = false;
  bool json = false;
  bool help = false;
  std::string discovery_server;
  std::string ca;
  std::string app_id;
};

// Returns the exit status, so that a caller can report and leave in one statement. Status 1 marks
// a failure after the flags were read, 2 wrong usage.
int Fail(const std::string& message) {
  std::cerr << "vornakel-localnet: " << message << "\n";
  return 1;
}

// Accepts both "--name value" and "--name=value". Returns nullopt after printing the reason, and
// main then adds the usage text. --app adds up over repeats; for the other flags with a value the
// last one wins.
std::optional<Flags> ParseFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first '=' splits, so a value may hold more of them: "--app=a:k=1" gives the name
    // "--app" and the value "a:k=1".
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // The flags without a value are handled before the step that takes the next argument;
    // otherwise "--list --json" would use up "--json" as the value of --list.
    if (name == "--list") {
      flags.list = true;
      continue;
    }
    if (name == "--json") {
      flags.json = true;
      continue;
    }
    if (name == "-h" || name == "--help") {
      // Help ends the parsing at once, so whatever follows it is not checked.
      flags.help = true;
      return flags;
    }
    if (!value) {
      if (i + 1 >= argc) {
        std::cerr << "vornakel-localnet: flag needs an argument: " << name << "\n";
        return std::nullopt;
      }
      // The increment makes the loop skip the argument just taken. It is taken as it stands, even
      // when it begins with "--".
      value = argv[++i];
    }
    if (name == "--app") {
      flags.apps.push_back(*value);
    } else if (name == "--seeds") {
      flags.seeds = *value;
    } else if (name == "--state-dir") {
      flags.state_dir = *value;
    } else if (name == "--discovery-server") {
      flags.discovery_server = *value;
    } else if (name == "--ca") {
      flags.ca = *value;
    } else if (name == "--app-id") {
      flags.app_id = *value;
    } else {
      std::cerr << "vornakel-localnet: unknown flag: " << name << "\n";
      return std::nullopt;
    }
  }
  return flags;
}

// Gives nullopt when the file cannot be opened; an empty file gives an empty string, so a caller
// can tell the two apart.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    // A plain char may be signed, and a byte from 0x80 up would then give a negative index. 0xA3
    // becomes 163: 163 >> 4 is 10, the digit A, and 163 & 15 is 3, so the output is "A3".
    auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Text as wide as the column or wider comes back uncut, so a long ID pushes the rest of its row to
// the right.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string StatusText(const grpc::Status& status) {
  return "code " + std::to_string(status.error_code()) + ": " + status.error_message();
}

// Works in two calls: the discovery server tells which handler serves the application, with its
// address and certificate, and that handler is then asked for the devices.
int List(const Flags& flags) {
  if (flags.discovery_server.empty() || flags.ca.empty() || flags.app_id.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const char* key = std::getenv("VORNAKEL_ACCESS_KEY");
  if (key == nullptr || *key == '\0') return Fail("VORNAKEL_ACCESS_KEY is not set");
  auto ca = ReadFile(flags.ca);
  if (!ca) return Fail("could not read " + flags.ca);
  // A function rather than a fixed time, so that each call gets ten seconds of its own, counted
  // from just before it starts.
  const auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(10); };

  grpc::SslCredentialsOptions discovery_tls;
  discovery_tls.pem_root_certs = *ca;
  auto discovery_channel =
      grpc::CreateChannel(flags.discovery_server, grpc::SslCredentials(discovery_tls));
  auto discovery = discovery::Discovery::NewStub(discovery_channel);
  discovery::GetByAppIDRequest lookup;
  lookup.set_app_id(flags.app_id);
  discovery::Announcement announcement;
  grpc::ClientContext lookup_ctx;
  lookup_ctx.set_deadline(deadline());
  if (auto s = discovery->GetByAppID(&lookup_ctx, lookup, &announcement); !s.ok()) {
    return Fail("could not find the handler of " + flags.app_id + ": " + StatusText(s));
  }

  // The first address of a comma-separated list is used: "a:1,b:2" gives "a:1". Without a comma
  // find returns npos, and substr then takes the whole text.
  std::string address = announcement.net_address().substr(0, announcement.net_address().find(','));
  grpc::SslCredentialsOptions handler_tls;
  // The handler's channel is checked against the certificate from the announcement; the file given
  // with --ca serves for the discovery server alone.
  handler_tls.pem_root_certs = announcement.certificate();
  auto handler_channel = grpc::CreateChannel(address, grpc::SslCredentials(handler_tls));
  auto manager = handler::ApplicationManager::NewStub(handler_channel);
  handler::ApplicationIdentifier app;
  app.set_app_id(flags.app_id);
  handler::DeviceList devices;
  grpc::ClientContext list_ctx;
  list_ctx.set_deadline(deadline());
  // The access key travels as call metadata, so it has to be added before the call. The discovery
  // lookup above goes without it.
  list_ctx.AddMetadata("key", key);
  if (auto s = manager->GetDevicesForApplication(&list_ctx, app, &devices); !s.ok()) {
    return Fail("could not list the devices of " + flags.app_id + ": " + StatusText(s));
  }

  if (flags.json) {
    std::vector<handler::Device> list(devices.devices().begin(), devices.devices().end());
    std::cout << trevalon::testkit::network::DevicesJSON(list) << "\n";
    return 0;
  }
  std::cout << "Application " << flags.app_id << " on " << announcement.id() << ": "
            << devices.devices_size() << (devices.devices_size() == 1 ? " device" : " devices")
            << "\n";
  if (devices.devices_size() == 0) return 0;
  // The widths leave two spaces after the hex form of an 8-byte EUI (16 digits in 18) and of a
  // 4-byte address (8 digits in 10).
  std::cout << "  " << Pad("DEV_ID", 14) << Pad("DEV_EUI", 18) << Pad("APP_EUI", 18)
            << Pad("DEV_ADDR", 10) << Pad("F_CNT_UP", 10) << Pad("F_CNT_DOWN", 12)
            << "DESCRIPTION\n";
  for (const auto& d : devices.devices()) {
    const auto& lw = d.lorawan_device();
    std::cout << "  " << Pad(d.dev_id(), 14) << Pad(Hex(lw.dev_eui()), 18)
              << Pad(Hex(lw.app_eui()), 18) << Pad(Hex(lw.dev_addr()), 10)
              << Pad(std::to_string(lw.f_cnt_up()), 10) << Pad(std::to_string(lw.f_cnt_down()), 12)
              << d.description() << "\n";
  }
  return 0;
}

// Parses all seeds before the network starts, so that malformed input ends the program with
// nothing to take down. Applications from the file come first, then those of --app in the order
// given, and each gets a handler of its own.
int Serve(const Flags& flags) {
  std::vector<SeedApplication> seeds;
  if (!flags.seeds.empty()) {
    auto text = ReadFile(flags.seeds);
    if (!text) return Fail("could not read " + flags.seeds);
    auto parsed = trevalon::testkit::network::ParseSeeds(*text);
    if (!parsed.ok()) return Fail(parsed.error().Text());
    seeds = std::move(*parsed);
  }
  for (const auto& app : flags.apps) {
    auto parsed = trevalon::testkit::network::ParseSeedFlag(app);
    if (!parsed.ok()) return Fail(parsed.error().Text());
    seeds.push_back(std::move(*parsed));
  }

  // The signals are taken by sigwait below; they are blocked before any server thread starts so
  // that every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto net = LocalNetwork::Start({.state_dir = flags.state_dir});
  if (!net.ok()) return Fail(net.error().Text());
  for (const auto& seed : seeds) {
    auto handler = (*net)->AddHandler();
    if (!handler.ok()) return Fail(handler.error().Text());
    (*handler)->AddApplication(seed.app_id, seed.access_key);
    for (const auto& device : seed.devices) {
      if (auto err = (*handler)->PutDevice(device); err) return Fail(err.Text());
    }
    std::cerr << "vornakel-localnet: application " << seed.app_id << " with " << seed.devices.size()
              << " devices on " << (*handler)->ID() << " at " << (*handler)->Address() << "\n";
  }

  // Printed after the applications are seeded, so a script that waits for READY finds the devices
  // in place. std::endl flushes, which matters when standard output is a pipe and the lines would
  // otherwise stay in the buffer.
  std::cout << "DISCOVERY_ADDRESS=" << (*net)->DiscoveryAddress() << "\n"
            << "CA_FILE=" << (*net)->CAFile().string() << "\n"
            << "STATE_DIR=" << (*net)->StateDir().string() << "\n"
            << "READY" << std::endl;

  int signal_number = 0;
  // A signal that came while the network was starting is still pending, because it was blocked,
  // and ends this wait at once.
  sigwait(&signals, &signal_number);
  std::cerr << "vornakel-localnet: stopping\n";
  net->reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto flags = ParseFlags(argc, argv);
  if (!flags) {
    std::cerr << kUsage;
    return 2;
  }
  if (flags->help) {
    std::cout << kUsage;
    return 0;
  }
  return flags->list ? List(*flags) : Serve(*flags);
}
