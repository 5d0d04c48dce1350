/*
 * Runs a real mosquitto broker as a child process in a temporary directory of its own, with a
 * plain and a TLS listener on loopback. Start writes the certificates, password file, access rules
 * and configuration, and Launch then starts the broker and polls until both ports accept
 * connections. Stop ends the process but keeps the directory and ports, so that Restart can launch
 * the same configuration again. The destructor stops the broker and removes the directory.
 */
#include "testing/mosquitto/mosquitto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/grpcserver/certificates.h"
#include "testing/process/process.h"
#include "testing/process/signal_cleanup.h"

extern char** environ;

namespace trevalon::testkit::mosquitto {
namespace {

constexpr const char* kBroker = "/usr/sbin/mosquitto";
constexpr const char* kPasswd = "/usr/bin/mosquitto_passwd";

// Reads errno, so call it before any cleanup such as close(), which may change it.
Error Errno(const std::string& what) { return Error::New(what + ": " + std::strerror(errno)); }

// A port on 127.0.0.1 that nothing listens on at the moment.
Result<std::uint16_t> FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return Errno("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still 0, so the kernel picks one, and getsockname reads it back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Error err = Errno("bind");
    ::close(fd);
    return err;
  }
  ::close(fd);
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

bool Accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Loops because write() may take only part of the text. A file created here is readable and
// writable by its owner alone.
Error WriteFile(const std::filesystem::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Errno("open " + path.string());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      Error err = Errno("write " + path.string());
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return Error();
}

// Gives an empty string when the file cannot be read, so error messages can include a log that may
// not exist.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts a program with its output sent to `log`; returns its process id. Like every child of
// StartChild, it dies with the thread that started it, so a broker never outlives its test process,
// not only when the fixture is destroyed.
Result<pid_t> Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  // The pointers refer to the strings in `argv`, which must not change before the child has
  // started. The list ends with a null pointer, as exec requires.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) return Errno("open " + log.string());
  // The cause comes back in a variable of its own because the close() after the start could
  // overwrite errno.
  int error = 0;
  const pid_t pid = process::StartChild(args.data(), environ, log_fd, log_fd, &error);
  ::close(log_fd);
  if (pid < 0) return Error::New(std::string("spawn ") + args[0] + ": " + std::strerror(error));
  return pid;
}

Error RunToEnd(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  TREVALON_ASSIGN_OR_RETURN(auto pid, Spawn(argv, log));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Errno("waitpid");
  }
  // Death by a signal is a failure too, not only a non-zero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::New(argv[0] + " failed: " + ReadFile(log));
  }
  return Error();
}

}  // namespace

Result<std::unique_ptr<Mosquitto>> Mosquitto::Start(const MosquittoOptions& options) {
  // Every early return below destroys this object, and its destructor removes whatever was already
  // written.
  std::unique_ptr<Mosquitto> m(new Mosquitto());
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "trevalon-mosquitto-XXXXXX").string();
  // mkdtemp replaces the X characters in place. On failure dir_ stays empty, and the destructor
  // then removes nothing.
  if (::mkdtemp(dir_template.data()) == nullptr) return Errno("mkdtemp");
  m->dir_ = dir_template;
  // Set up as soon as the directory exists, and before Launch, which hands it the broker's process
  // id.
  m->cleanup_ = std::make_unique<process::CleanupOnSignal>(m->dir_);

  TREVALON_ASSIGN_OR_RETURN(
      auto certs, grpcserver::MakeTestCertificates(options.dns_names, options.ip_addresses));
  m->ca_pem_ = certs.ca_pem;
  TREVALON_RETURN_IF_ERROR(WriteFile(m->dir_ / "ca.pem", certs.ca_pem));
  TREVALON_RETURN_IF_ERROR(WriteFile(m->dir_ / "server.pem", certs.server_cert_pem));
  TREVALON_RETURN_IF_ERROR(WriteFile(m->dir_ / "server.key", certs.server_key_pem));

  // The password file holds only hashes; mosquitto_passwd writes them.
  const auto passwd = m->dir_ / "passwd";
  // Without its -c option mosquitto_passwd updates an existing file, so an empty one must be
  // there, even when there are no users.
  TREVALON_RETURN_IF_ERROR(WriteFile(passwd, ""));
  for (const MosquittoUser& user : options.users) {
    TREVALON_RETURN_IF_ERROR(RunToEnd(
        {kPasswd, "-b", passwd.string(), user.username, user.password}, m->dir_ / "passwd.log"));
  }
  // Each user reads and writes only below its own name: an application sees only its own traffic.
  TREVALON_RETURN_IF_ERROR(WriteFile(m->dir_ / "acl", "pattern readwrite %u/#\n"));

  TREVALON_ASSIGN_OR_RETURN(auto plain, FreePort());
  TREVALON_ASSIGN_OR_RETURN(auto tls, FreePort());
  m->plain_port_ = plain;
  m->tls_port_ = tls;

  std::ostringstream conf;
  // Started as root, mosquitto would switch to an unprivileged user, who could not read the files
  // written here with mode 0600.
  if (::geteuid() == 0) conf << "user root\n";
  // With per_listener_settings off, the password and access files apply to both listeners. Order
  // matters further down: the certificate lines belong to the listener named last, which makes the
  // second port TLS and leaves the first one plain.
  conf << "per_listener_settings false\n"
       << "allow_anonymous false\n"
       << "persistence false\n"
       << "password_file " << passwd.string() << "\n"
       << "acl_file " << (m->dir_ / "acl").string() << "\n"
       << "listener " << m->plain_port_ << " 127.0.0.1\n"
       << "listener " << m->tls_port_ << " 127.0.0.1\n"
       << "cafile " << (m->dir_ / "ca.pem").string() << "\n"
       << "certfile " << (m->dir_ / "server.pem").string() << "\n"
       << "keyfile " << (m->dir_ / "server.key").string() << "\n";
  TREVALON_RETURN_IF_ERROR(WriteFile(m->dir_ / "mosquitto.conf", conf.str()));
  TREVALON_RETURN_IF_ERROR(m->Launch());
  return m;
}

Error Mosquitto::Launch() {
  TREVALON_ASSIGN_OR_RETURN(
      auto pid, Spawn({kBroker, "-c", (dir_ / "mosquitto.conf").string()}, dir_ / "mosquitto.log"));
  pid_ = pid;
  cleanup_->SetChild(pid_);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // Checks without blocking whether the broker has already exited, for example on a bad
    // configuration, instead of polling for the full ten seconds. The call also reaps the process,
    // so its id is forgotten at once: the system may give it to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      cleanup_->SetChild(-1);
      return Error::New("mosquitto ended at start: " + ReadFile(dir_ / "mosquitto.log"));
    }
    if (Accepts(plain_port_) && Accepts(tls_port_)) return Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  (void)Stop();
  // Read after Stop has waited for the exit, so the text includes the broker's last lines.
  return Error::New("mosquitto did not listen in time: " + ReadFile(dir_ / "mosquitto.log"));
}

// Does nothing when no broker runs, so it may be called repeatedly. The id is cleared in both
// places before the signal is sent, so that nobody signals it once the process is reaped. The wait
// has no time limit.
Error Mosquitto::Stop() {
  if (pid_ <= 0) return Error();
  const pid_t pid = pid_;
  pid_ = -1;
  cleanup_->SetChild(-1);
  if (::kill(pid, SIGTERM) != 0) return Errno("kill");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Errno("waitpid");
  }
  return Error();
}

// Valid only after Stop or a failed launch. Ports, certificates and users stay the same, and the
// log file is appended to, so Log() covers earlier runs as well.
Error Mosquitto::Restart() {
  if (pid_ > 0) return Error::New("mosquitto is running");
  return Launch();
}

Mosquitto::~Mosquitto() {
  (void)Stop();
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor. It comes after
  // Stop because the broker uses these files.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string Mosquitto::Log() const { return ReadFile(dir_ / "mosquitto.log"); }

std::string Mosquitto::PlainAddress() const { return "127.0.0.1:" + std::to_string(plain_port_); }
std::string Mosquitto::TLSAddress() const { return "127.0.0.1:" + std::to_string(tls_port_); }

}  // namespace trevalon::testkit::mosquitto
