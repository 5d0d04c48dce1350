#include "main/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app-sdk/client.h"
#include "app-sdk/config.h"
#include "core/format/format.h"
#include "main/command_flags.h"
#include "main/console.h"
#include "main/migration.h"
#include "shared-utils/log/consolelog/consolelog.h"
#include "shared-utils/log/transportlog/transportlog.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/tlsconfig.h"
#include "utils/startup/startup.h"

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

bool IsNotFound(const Error& err) {
  return err.Status() && err.Status()->code == GrpcCode::kNotFound;
}

// The access key from the flag or, when the flag was not given, from the environment.
std::string AccessKey(const FlagSet& set,
                      std::string_view flag,
                      const std::string& value,
                      const char* variable) {
  if (set.Changed(flag)) return value;
  const char* from_env = std::getenv(variable);
  return from_env != nullptr ? std::string(from_env) : value;
}

// Every log line of the run, the transport's included, goes to the console from level debug up.
void LogToConsole(const Console& output) {
  output.logger->MustParseLevel("debug");
  log::Set(output.logger);
  log::transportlog::SetGrpcLogger(output.library);
}

// The exit status of a run that its arguments end before it starts: a help request, a flag that
// does not parse, a stray argument. None when the run goes on.
std::optional<int> ParseArguments(const log::Interface& console,
                                  FlagSet& set,
                                  std::span<const std::string> args) {
  if (auto err = set.Parse(args); err) {
    if (err == ErrHelp()) return kExitOK;
    console.Error(err.Text());
    return kExitUsage;
  }
  // The command takes no arguments besides its flags: a stray one is most likely a second device ID
  // or a flag value that lost its flag ("--device-id a b"), which must not be dropped silently.
  if (!set.Args().empty()) {
    console.Error("unexpected argument " + core::format::Quote(set.Args().front()));
    return kExitUsage;
  }
  return std::nullopt;
}

struct AccessKeys {
  std::string source;
  std::string target;
};

AccessKeys ReadAccessKeys(const FlagSet& set, const Flags& flags) {
  return AccessKeys{
      .source =
          AccessKey(set, "source-access-key", flags.source_access_key, kSourceAccessKeyVariable),
      .target =
          AccessKey(set, "target-access-key", flags.target_access_key, kTargetAccessKeyVariable),
  };
}

// The text of the first check of the flags that fails; nullptr when all pass.
const char* FailedCheck(const Flags& flags, const AccessKeys& keys) {
  if (flags.source_app_id.empty()) return "The id of the source application was not specified";
  if (keys.source.empty()) return "The access key of the source application was not specified";
  if (flags.target_app_id.empty()) return "The id of the target application was not specified";
  if (keys.target.empty()) return "The access key of the target application was not specified";
  if (flags.device_id.empty() && !flags.all) {
    return "No devices to migrate; either specify one or use --all";
  }
  if (!flags.device_id.empty() && flags.all) {
    return "Either specify one device or use --all; not both";
  }
  return nullptr;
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

// One side of the run: where its application is and the key to it. The log lines call the side
// by `name`, "source" or "target".
struct Side {
  std::string name;
  std::string account_server;
  std::string discovery_server;
  std::string app_id;
  std::string access_key;
};

Side SourceSide(const Flags& flags, const AccessKeys& keys) {
  return Side{.name = "source",
              .account_server = flags.source_account_server,
              .discovery_server = flags.source_discovery_server,
              .app_id = flags.source_app_id,
              .access_key = keys.source};
}

Side TargetSide(const Flags& flags, const AccessKeys& keys) {
  return Side{.name = "target",
              .account_server = flags.target_account_server,
              .discovery_server = flags.target_discovery_server,
              .app_id = flags.target_app_id,
              .access_key = keys.target};
}

sdk::ClientPtr NewClient(const std::shared_ptr<const tlsconfig::Config>& tls, const Side& side) {
  sdk::ClientConfig config =
      sdk::NewConfig(kClientName, side.account_server, side.discovery_server);
  config.ClientVersion = kClientVersion;
  config.TLSConfig = tls;
  return config.NewClient(side.app_id, side.access_key);
}

// One side's application as the run reaches it: its client, which is closed when this goes,
// however the run ends, and the manager of its devices.
class Application {
 public:
  explicit Application(sdk::ClientPtr client) : client_(std::move(client)) {}
  ~Application() { (void)client_->Close(); }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Obtains the device manager; fails with the client's error.
  Error ManageDevices() {
    TREVALON_ASSIGN_OR_RETURN(auto devices, client_->ManageDevices());
    devices_ = std::move(devices);
    return Error();
  }

  sdk::Client& client() const { return *client_; }
  sdk::DeviceManager& devices() const { return *devices_; }

 private:
  sdk::ClientPtr client_;
  std::shared_ptr<sdk::DeviceManager> devices_;
};

// Connects to one side's application and logs how that went; null when its devices cannot be
// managed.
std::unique_ptr<Application> Connect(const log::Interface& console,
                                     const std::shared_ptr<const tlsconfig::Config>& tls,
                                     const Side& side) {
  console.Info("Connecting to " + side.name + "...");
  auto app = std::make_unique<Application>(NewClient(tls, side));
  if (auto err = app->ManageDevices(); err) {
    console.WithError(err)->Error("Could not manage devices of " + side.name + " application");
    return nullptr;
  }
  console.Info("Connected to " + side.name);
  return app;
}

constexpr const char* kSameApplication =
    "The source and target are the same application on the same handler; migrating would only "
    "delete its devices";

// Whether the target holds `device` as written there, which it logs when not; `device` carries
// the target's application ID.
bool VerifyTarget(const log::Interface& log,
                  sdk::DeviceManager& target,
                  const sdk::Device& device,
                  const std::optional<sdk::Device>& stored) {
  Error err;
  if (stored) {
    err = VerifyTargetRecord(device, *stored);
  } else if (auto read = target.Get(device.DevID); !read.ok()) {
    err = read.error();
  } else {
    err = VerifyTargetRecord(device, *read);
  }
  if (err) log.WithError(err)->Warn("Could not verify target device, skipping");
  return !err;
}

// After the delete from the source of an application whose ID both sides share: the target still
// holds the device unless source and target are one application, whose device has just been
// deleted. Then the record is written back and the process ends. A read that fails otherwise
// leaves the question open: the record is written back all the same, so that nothing can be lost,
// and the device is not counted. True when the target still holds the device.
bool CheckNotAliased(const log::Interface& log,
                     sdk::DeviceManager& source,
                     sdk::DeviceManager& target,
                     sdk::Device& device) {
  auto after = target.Get(device.DevID);
  if (after.ok()) return true;
  if (auto err = source.Set(device); err) {
    log.WithError(err)->Error("Could not write the device back to the source application");
  }
  if (IsNotFound(after.error())) log.Fatal(kSameApplication);
  log.WithError(after.error())->Warn("Could not verify target device, skipping");
  return false;
}

// Moves one device; true when it ends up only in the target application. The source is deleted
// only once the target was read to hold the device as written.
bool MigrateDevice(const log::Interface& log,
                   sdk::DeviceManager& source,
                   sdk::DeviceManager& target,
                   const Flags& flags,
                   const std::string& dev_id) {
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
  // the device asked for. It is verified as a fresh write would be.
  auto existing = target.Get(dev_id);
  std::optional<sdk::Device> stored;
  if (existing.ok()) {
    if (existing->AppID != flags.target_app_id || existing->DevID != dev_id ||
        !SameDevice(*device, *existing)) {
      log.Warn("Device already exists in target application, skipping");
      return false;
    }
    log.Debug("Device already in target application");
    device->AppID = flags.target_app_id;
    stored = std::move(*existing);
  } else if (IsNotFound(existing.error())) {
    if (auto err = target.Set(*device); err) {
      log.WithError(err)->Warn("Could not set target device, skipping");
      return false;
    }
  } else {
    log.WithError(existing.error())->Warn("Could not get target device, skipping");
    return false;
  }
  if (!VerifyTarget(log, target, *device, stored)) return false;

  if (auto err = source.Delete(dev_id); err) {
    log.WithError(err)->Warn("Could not delete source device");
    return false;
  }
  if (flags.source_app_id == flags.target_app_id &&
      !CheckNotAliased(log, source, target, *device)) {
    return false;
  }
  log.Info("Migrated device");
  return true;
}

// Whether both clients reach one application: the same ID on the same announced handler, however
// the discovery addresses and the handler's address were spelled. Moving its devices "to" itself
// would delete every one. An alias that no comparison can see (another name for the server, a
// forwarded port) is found after the first delete (CheckNotAliased).
bool SameApplication(sdk::Client& source,
                     const std::string& source_app_id,
                     sdk::Client& target,
                     const std::string& target_app_id) {
  if (source_app_id != target_app_id) return false;
  auto a = source.Handler();
  auto b = target.Handler();
  // Both managers were obtained, so both announcements are known.
  if (!a.ok() || !b.ok()) return true;
  return a->ID == b->ID || a->Address == b->Address || SameResolvedAddress(a->Address, b->Address);
}

// The IDs of the devices to migrate, which it logs; none when the source's devices cannot be
// listed.
std::optional<std::vector<std::string>> SelectDevices(const log::Interface& console,
                                                      const Flags& flags,
                                                      sdk::DeviceManager& source) {
  std::vector<std::string> dev_ids;
  if (flags.all) {
    // The whole listing is taken before the first change, so that deletes cannot shift the pages.
    auto list = ListDeviceIDs(source);
    if (!list.ok()) {
      console.WithError(list.error())->Error("Could not list devices of source application");
      return std::nullopt;
    }
    dev_ids = std::move(*list);
  } else {
    dev_ids.push_back(flags.device_id);
  }
  console.WithField("Devices", dev_ids.size())->Info("Selected devices for migration");
  return dev_ids;
}

// Moves the devices one after the other; the number of them that were migrated.
std::size_t MigrateDevices(const log::Interface& console,
                           const Application& source,
                           const Application& target,
                           const Flags& flags,
                           const std::vector<std::string>& dev_ids) {
  std::size_t migrated = 0;
  for (const std::string& dev_id : dev_ids) {
    const auto log = console.WithField("DeviceID", dev_id);
    if (MigrateDevice(*log, source.devices(), target.devices(), flags, dev_id)) ++migrated;
  }
  return migrated;
}

// Logs the run's outcome; the exit status says whether every selected device was migrated.
int ReportOutcome(const log::Interface& console, std::size_t migrated, std::size_t selected) {
  if (migrated == selected) {
    console.Info("Migrated all devices");
    return kExitOK;
  }
  console.Warnf("Migrated %d out of %d devices", migrated, selected);
  return kExitFailure;
}

}  // namespace

void Init() {
  static Startup s;
  s.Run("main", [] { sdk::Init(); });
}

int Run(std::span<const std::string> args) {
  Init();
  const Console output = NewConsole();
  // However the run ends, its lines are out when it returns.
  struct FlushAtEnd {
    const Console& output;
    ~FlushAtEnd() { output.filter->Flush(); }
  } flush_at_end{output};
  const auto& console = output.logger;
  Flags flags;
  const auto set = NewCommandFlagSet(flags);
  LogToConsole(output);
  if (auto status = ParseArguments(*console, *set, args); status) return *status;

  const AccessKeys keys = ReadAccessKeys(*set, flags);
  // No line from here on shows either key, whoever writes it: the call metadata that the gRPC
  // library traces (GRPC_TRACE=http) carries them.
  output.filter->Hide({keys.source, keys.target});
  if (const char* failed = FailedCheck(flags, keys); failed != nullptr) {
    console->Fatal(failed);
    return kExitFailure;  // the console logger has ended the process already
  }
  const auto tls = BuildTLSConfig(*console, flags);

  const auto source = Connect(*console, tls, SourceSide(flags, keys));
  if (source == nullptr) return kExitFailure;
  const auto target = Connect(*console, tls, TargetSide(flags, keys));  // closed before the source
  if (target == nullptr) return kExitFailure;
  if (SameApplication(
          source->client(), flags.source_app_id, target->client(), flags.target_app_id)) {
    console->Fatal(kSameApplication);
    return kExitFailure;  // the console logger has ended the process already
  }

  const auto dev_ids = SelectDevices(*console, flags, source->devices());
  if (!dev_ids) return kExitFailure;
  const std::size_t migrated = MigrateDevices(*console, *source, *target, flags, *dev_ids);
  return ReportOutcome(*console, migrated, dev_ids->size());
}

}  // namespace trevalon::main
