#include "main/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app-sdk/client.h"
#include "app-sdk/config.h"
#include "core/format/format.h"
#include "core/startup/startup.h"
#include "main/command_flags.h"
#include "main/migration.h"
#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/transportlog/transportlog.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/config.h"

namespace trevalon::main {

namespace {

constexpr const char* kClientName = "device-trevalon";
constexpr const char* kClientVersion = "2.0.0";
constexpr const char* kSourceAccessKeyVariable = "TREVALON_SOURCE_ACCESS_KEY";
constexpr const char* kTargetAccessKeyVariable = "TREVALON_TARGET_ACCESS_KEY";

// The system's text of an errno value: "no such file or directory".
std::string ErrnoText(int errnum) {
  std::string text = std::strerror(errnum);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// The system's error of a file operation: a plain text without a recorded place, so that the
// logged line carries the error and no "source".
Error FileError(std::string_view op, const std::string& path, int errnum) {
  return Error::Plain(std::string(op) + " " + path + ": " + ErrnoText(errnum));
}

// A CA file larger than this is refused rather than read: no bundle of certificates comes near it.
constexpr std::size_t kMaxCAFileSize = std::size_t{16} << 20;

// The whole of a regular file of at most kMaxCAFileSize bytes; fails with "open <path>: <reason>",
// "read <path>: <reason>", "read <path>: not a regular file" or "read <path>: larger than 16 MiB".
// The file is opened without waiting, so a FIFO does not block the run.
Result<std::string> ReadCAFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileError("open", path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileError("read", path, errno);
  if (!S_ISREG(st.st_mode)) return Error::Plain("read " + path + ": not a regular file");
  auto too_large = [&] { return Error::Plain("read " + path + ": larger than 16 MiB"); };
  if (static_cast<std::uint64_t>(st.st_size) > kMaxCAFileSize) return too_large();
  std::string text;
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("read", path, errno);
    }
    text.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read.
    if (text.size() > kMaxCAFileSize) return too_large();
  }
  return text;
}

// Closes its client when the run ends, however it ends.
class CloseAtEnd {
 public:
  explicit CloseAtEnd(sdk::ClientPtr client) : client_(std::move(client)) {}
  ~CloseAtEnd() { (void)client_->Close(); }
  CloseAtEnd(const CloseAtEnd&) = delete;
  CloseAtEnd& operator=(const CloseAtEnd&) = delete;

 private:
  sdk::ClientPtr client_;
};

bool IsNotFound(const Error& err) {
  return err.Status() && err.Status()->code == GrpcCode::kNotFound;
}

// The access key from the flag or, when the flag was not given, from the environment.
std::string AccessKey(const FlagSet& set, std::string_view flag, const std::string& value,
                      const char* variable) {
  if (set.Changed(flag)) return value;
  const char* from_env = std::getenv(variable);
  return from_env != nullptr ? std::string(from_env) : value;
}

// The TLS settings of both discovery connections. Ends the process on a CA file that cannot be
// read.
std::shared_ptr<const tlsconfig::Config> BuildTLSConfig(const log::Interface& console,
                                                        const Flags& flags) {
  auto config = std::make_shared<tlsconfig::Config>();
  config->insecure_skip_verify = flags.insecure_skip_verify;
  if (flags.insecure_skip_verify) {
    console.Warn("Certificates of the discovery servers are not verified");
  }
  if (flags.ca.empty()) return config;
  tlsconfig::CertPool pool = tlsconfig::SystemCertPool();
  for (const std::string& path : flags.ca) {
    auto text = ReadCAFile(path);
    if (!text.ok()) console.WithError(text.error())->Fatal("Could not read CA file");
    if (pool.AppendCertsFromPEM(*text)) {
      console.WithField("CAFile", path)->Debug("Add CA certificates");
    } else {
      console.WithField("CAFile", path)->Warn("No CA certificates in file");
    }
  }
  config->root_cas = std::move(pool);
  return config;
}

sdk::ClientPtr NewClient(const std::shared_ptr<const tlsconfig::Config>& tls,
                         const std::string& account_server, const std::string& discovery_server,
                         const std::string& app_id, const std::string& access_key) {
  sdk::ClientConfig config = sdk::NewConfig(kClientName, account_server, discovery_server);
  config.ClientVersion = kClientVersion;
  config.TLSConfig = tls;
  return config.NewClient(app_id, access_key);
}

// Moves one device; true when it ends up only in the target application.
bool MigrateDevice(const log::Interface& log, sdk::DeviceManager& source,
                   sdk::DeviceManager& target, const Flags& flags, const std::string& dev_id) {
  auto device = source.Get(dev_id);
  if (!device.ok()) {
    log.WithError(device.error())->Warn("Could not get source device, skipping");
    return false;
  }
  // A reply that is not a whole record of the device asked for is never written, so the device
  // that was asked for is never deleted on its strength.
  if (auto err = CheckSourceRecord(*device, flags.source_app_id, dev_id); err) {
    log.WithError(err)->Warn("Invalid source device, skipping");
    return false;
  }

  // A device of the same ID in the target is never overwritten; one with the same EUIs is the copy
  // that an earlier run made before it could not delete the source, if the target's record names
  // the device asked for.
  auto existing = target.Get(dev_id);
  if (existing.ok()) {
    if (existing->AppID != flags.target_app_id || existing->DevID != dev_id ||
        !SameDevice(*device, *existing)) {
      log.Warn("Device already exists in target application, skipping");
      return false;
    }
    log.Debug("Device already in target application");
  } else if (IsNotFound(existing.error())) {
    if (auto err = target.Set(*device); err) {
      log.WithError(err)->Warn("Could not set target device, skipping");
      return false;
    }
  } else {
    log.WithError(existing.error())->Warn("Could not get target device, skipping");
    return false;
  }

  if (auto err = source.Delete(dev_id); err) {
    log.WithError(err)->Warn("Could not delete source device");
    return false;
  }
  log.Info("Migrated device");
  return true;
}

// Whether both clients reach one application: the same ID on the same announced handler, however
// the discovery addresses were spelled. Moving its devices "to" itself would delete every one.
bool SameApplication(sdk::Client& source, const std::string& source_app_id, sdk::Client& target,
                     const std::string& target_app_id) {
  if (source_app_id != target_app_id) return false;
  auto a = source.Handler();
  auto b = target.Handler();
  // Both managers were obtained, so both announcements are known.
  if (!a.ok() || !b.ok()) return true;
  return a->ID == b->ID || a->Address == b->Address;
}

}  // namespace

void Init() {
  static Startup s;
  s.Run("main", [] { sdk::Init(); });
}

int Run(std::span<const std::string> args) {
  Init();
  const auto console = log::consolelog::Stdout();
  Flags flags;
  const auto set = NewCommandFlagSet(flags);

  console->MustParseLevel("debug");
  log::Set(console);
  log::transportlog::SetGrpcLogger(console);

  if (auto err = set->Parse(args); err) {
    if (err == ErrHelp()) return kExitOK;
    console->Error(err.Text());
    return kExitUsage;
  }
  // The command takes no arguments besides its flags: a stray one is most likely a second device ID
  // or a flag value that lost its flag ("--device-id a b"), which must not be dropped silently.
  if (!set->Args().empty()) {
    console->Error("unexpected argument " + format::Quote(set->Args().front()));
    return kExitUsage;
  }

  const std::string source_key =
      AccessKey(*set, "source-access-key", flags.source_access_key, kSourceAccessKeyVariable);
  const std::string target_key =
      AccessKey(*set, "target-access-key", flags.target_access_key, kTargetAccessKeyVariable);
  const char* check = nullptr;
  if (flags.source_app_id.empty()) {
    check = "The id of the source application was not specified";
  } else if (source_key.empty()) {
    check = "The access key of the source application was not specified";
  } else if (flags.target_app_id.empty()) {
    check = "The id of the target application was not specified";
  } else if (target_key.empty()) {
    check = "The access key of the target application was not specified";
  } else if (flags.device_id.empty() && !flags.all) {
    check = "No devices to migrate; either specify one or use --all";
  } else if (!flags.device_id.empty() && flags.all) {
    check = "Either specify one device or use --all; not both";
  }
  if (check != nullptr) {
    console->Fatal(check);
    return kExitFailure;  // the console logger has ended the process already
  }

  const auto tls = BuildTLSConfig(*console, flags);

  console->Info("Connecting to source...");
  const sdk::ClientPtr source =
      NewClient(tls, flags.source_account_server, flags.source_discovery_server,
                flags.source_app_id, source_key);
  const CloseAtEnd close_source(source);
  auto source_devices = source->ManageDevices();
  if (!source_devices.ok()) {
    console->WithError(source_devices.error())
        ->Error("Could not manage devices of source application");
    return kExitFailure;
  }
  console->Info("Connected to source");

  console->Info("Connecting to target...");
  const sdk::ClientPtr target =
      NewClient(tls, flags.target_account_server, flags.target_discovery_server,
                flags.target_app_id, target_key);
  const CloseAtEnd close_target(target);  // declared later, so closed first
  auto target_devices = target->ManageDevices();
  if (!target_devices.ok()) {
    console->WithError(target_devices.error())
        ->Error("Could not manage devices of target application");
    return kExitFailure;
  }
  console->Info("Connected to target");

  if (SameApplication(*source, flags.source_app_id, *target, flags.target_app_id)) {
    console->Fatal(
        "The source and target are the same application on the same handler; migrating would only "
        "delete its devices");
    return kExitFailure;  // the console logger has ended the process already
  }

  std::vector<std::string> dev_ids;
  if (flags.all) {
    // The whole listing is taken before the first change, so that deletes cannot shift the pages.
    auto list = ListDeviceIDs(**source_devices);
    if (!list.ok()) {
      console->WithError(list.error())->Error("Could not list devices of source application");
      return kExitFailure;
    }
    dev_ids = std::move(*list);
  } else {
    dev_ids.push_back(flags.device_id);
  }
  console->WithField("Devices", dev_ids.size())->Info("Selected devices for migration");

  std::size_t migrated = 0;
  for (const std::string& dev_id : dev_ids) {
    const auto log = console->WithField("DeviceID", dev_id);
    if (MigrateDevice(*log, **source_devices, **target_devices, flags, dev_id)) {
      ++migrated;
    }
  }

  if (migrated == dev_ids.size()) {
    console->Info("Migrated all devices");
    return kExitOK;
  }
  console->Warnf("Migrated %d out of %d devices", migrated, dev_ids.size());
  return kExitFailure;
}

}  // namespace trevalon::main
