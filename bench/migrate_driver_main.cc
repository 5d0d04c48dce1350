// migrate-driver: whole-process measurements of trevalon, each program run as a user runs it.
//
// Migration: per round, a fresh local network (vornakel-localnet, its own process) with a source
// application of N devices and an empty target; then `trevalon --all` or the plain client (the same
// flags, the same calls) migrates them. Both programs take turns, and each gets a network of its
// own. Start-up: `trevalon --help` beside a program that links the same libraries and does nothing.
// Reported per program: the median wall time, the median CPU time (user + system) and the largest
// peak resident set, and the ratios of trevalon to its floor; for migrations also the ratios of
// the two runs of each round, which saw the machine at nearly the same moment (their median, least
// and greatest), since a shared machine's speed drifts between rounds. Each round's two samples
// are printed as the round ends. The programs write to /dev/null; with --output DIR each migration
// writes to DIR/<program>-<devices>-<round>.log instead, so that a failed run can be read (which
// adds the file's writes to what is measured). With --client-cpus and --network-cpus (lists such as
// "12-14" or "0-11") the programs and the networks run on those CPUs only, so that a client does
// not share its cores, and their caches, with its network, which in use runs on other machines.
// The command as the demo builds it is that of scripts/profiled-build.sh (--trevalon
// build/profiled/main/trevalon); the release preset's is built without a profile.
//
//   migrate-driver --trevalon BIN --plain BIN --idle BIN --localnet BIN
//                  [--devices 1000,10000] [--rounds 3] [--help-runs 40] [--output DIR]
//                  [--client-cpus LIST] [--network-cpus LIST]
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSourceApp = "bench-source";
constexpr const char* kTargetApp = "bench-target";
constexpr const char* kSourceKey = "bench-source-key";
constexpr const char* kTargetKey = "bench-target-key";

struct Flags {
  std::string trevalon;
  std::string plain;
  std::string idle;
  std::string localnet;
  std::vector<int> devices{1000, 10000};
  int rounds = 3;
  int help_runs = 40;
  std::string output;
  std::optional<cpu_set_t> client_cpus;
  std::optional<cpu_set_t> network_cpus;
};

// What one run of a program cost.
struct Sample {
  double wall_ms = 0;
  double cpu_ms = 0;
  double max_rss_mb = 0;
  int status = 0;
};

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "migrate-driver: " << message << "\n";
  std::exit(1);
}

double Ms(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
}

// Keeps the calling process, and what it runs, on the CPUs given, if any; ends a child that cannot.
void StayOn(const std::optional<cpu_set_t>& cpus) {
  if (cpus && sched_setaffinity(0, sizeof *cpus, &*cpus) != 0) _exit(125);
}

// Runs `argv` with `env` added, its standard output and error written to `output`, on `cpus` if
// given, and waits for it.
Sample Run(const std::vector<std::string>& argv,
           const std::optional<cpu_set_t>& cpus,
           const std::vector<std::string>& env = {},
           const std::string& output = "/dev/null") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    StayOn(cpus);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    FILE* out = std::fopen(output.c_str(), "w");
    if (out == nullptr) _exit(126);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait4 failed");
  const auto end = std::chrono::steady_clock::now();
  return Sample{
      .wall_ms = std::chrono::duration<double, std::milli>(end - start).count(),
      .cpu_ms = Ms(usage.ru_utime) + Ms(usage.ru_stime),
      .max_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0,
      .status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
  };
}

// A running local network: its process and the addresses it printed.
struct Network {
  pid_t pid = -1;
  std::string discovery;
  std::string ca_file;

  static Network Start(const std::string& binary,
                       int devices,
                       const std::optional<cpu_set_t>& cpus) {
    int out[2];
    if (pipe(out) != 0) Die("pipe failed");
    const std::string source =
        std::string(kSourceApp) + ":" + kSourceKey + ":" + std::to_string(devices);
    const std::string target = std::string(kTargetApp) + ":" + kTargetKey;
    Network net;
    net.pid = fork();
    if (net.pid < 0) Die("fork failed");
    if (net.pid == 0) {
      StayOn(cpus);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDERR_FILENO);
      execl(binary.c_str(),
            binary.c_str(),
            "--app",
            source.c_str(),
            "--app",
            target.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[4096];
    bool ready = false;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      std::string text(line);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.starts_with("DISCOVERY_ADDRESS=")) net.discovery = text.substr(18);
      if (text.starts_with("CA_FILE=")) net.ca_file = text.substr(8);
      if (text == "READY") {
        ready = true;
        break;
      }
    }
    std::fclose(in);
    if (!ready) Die("the local network did not start");
    return net;
  }

  void Stop() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

struct Summary {
  double wall_ms;
  double cpu_ms;
  double max_rss_mb;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Summary Summarise(const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu;
  double rss = 0;
  for (const auto& s : samples) {
    wall.push_back(s.wall_ms);
    cpu.push_back(s.cpu_ms);
    rss = std::max(rss, s.max_rss_mb);
  }
  return Summary{.wall_ms = Median(wall), .cpu_ms = Median(cpu), .max_rss_mb = rss};
}

void Print(const std::string& what, const Summary& ours, const Summary& floor) {
  std::printf("%-28s wall %9.1f ms  cpu %9.1f ms  peak %6.1f MB\n",
              (what + " trevalon").c_str(),
              ours.wall_ms,
              ours.cpu_ms,
              ours.max_rss_mb);
  std::printf("%-28s wall %9.1f ms  cpu %9.1f ms  peak %6.1f MB\n",
              (what + " floor").c_str(),
              floor.wall_ms,
              floor.cpu_ms,
              floor.max_rss_mb);
  std::printf("%-28s wall %9.3f     cpu %9.3f     peak %6.3f\n",
              (what + " ratio").c_str(),
              ours.wall_ms / floor.wall_ms,
              ours.cpu_ms / floor.cpu_ms,
              ours.max_rss_mb / floor.max_rss_mb);
  std::fflush(stdout);
}

void Migrations(const Flags& flags, int devices) {
  std::vector<Sample> ours, floor;
  const std::vector<std::string> env{std::string("TREVALON_SOURCE_ACCESS_KEY=") + kSourceKey,
                                     std::string("TREVALON_TARGET_ACCESS_KEY=") + kTargetKey};
  for (int round = 0; round < flags.rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternating which program goes first keeps drifts of the machine off one side.
      const bool trevalon = (turn == 0) == (round % 2 == 0);
      Network net = Network::Start(flags.localnet, devices, flags.network_cpus);
      const std::vector<std::string> argv{trevalon ? flags.trevalon : flags.plain,
                                          "--source-app-id",
                                          kSourceApp,
                                          "--target-app-id",
                                          kTargetApp,
                                          "--all",
                                          "--source-discovery-server",
                                          net.discovery,
                                          "--target-discovery-server",
                                          net.discovery,
                                          "--ca",
                                          net.ca_file};
      const std::string output = flags.output.empty()
                                     ? std::string("/dev/null")
                                     : flags.output + "/" + (trevalon ? "trevalon" : "plain") +
                                           "-" + std::to_string(devices) + "-" +
                                           std::to_string(round + 1) + ".log";
      Sample s = Run(argv, flags.client_cpus, env, output);
      net.Stop();
      if (s.status != 0) {
        Die(std::string(trevalon ? "trevalon" : "the plain client") + " exited with status " +
            std::to_string(s.status) + " in round " + std::to_string(round + 1) + " of " +
            std::to_string(devices) + " devices" +
            (flags.output.empty() ? std::string() : "; its output is in " + output));
      }
      (trevalon ? ours : floor).push_back(s);
    }
    // Each round as it ends: a long run shows it moves, and runs of several invocations can be
    // pooled from these lines.
    const Sample& t = ours.back();
    const Sample& p = floor.back();
    std::printf(
        "%d devices round %d: trevalon cpu %.1f ms wall %.1f ms, floor cpu %.1f ms wall %.1f ms\n",
        devices,
        round + 1,
        t.cpu_ms,
        t.wall_ms,
        p.cpu_ms,
        p.wall_ms);
    std::fflush(stdout);
  }
  Print(std::to_string(devices) + " devices", Summarise(ours), Summarise(floor));
  std::vector<double> wall, cpu;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    wall.push_back(ours[i].wall_ms / floor[i].wall_ms);
    cpu.push_back(ours[i].cpu_ms / floor[i].cpu_ms);
  }
  std::printf("%-28s wall %9.3f (%.3f-%.3f)  cpu %9.3f (%.3f-%.3f)\n",
              (std::to_string(devices) + " devices by round").c_str(),
              Median(wall),
              *std::min_element(wall.begin(), wall.end()),
              *std::max_element(wall.begin(), wall.end()),
              Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()),
              *std::max_element(cpu.begin(), cpu.end()));
  std::fflush(stdout);
}

void StartUps(const Flags& flags) {
  std::vector<Sample> ours, floor;
  for (int i = 0; i < flags.help_runs; ++i) {
    ours.push_back(Run({flags.trevalon, "--help"}, flags.client_cpus));
    floor.push_back(Run({flags.idle}, flags.client_cpus));
  }
  Print("--help", Summarise(ours), Summarise(floor));
}

std::vector<int> ParseCounts(const std::string& text) {
  std::vector<int> counts;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

// A list of CPUs, "0-11,13"; none unless every item is a CPU or a range of them.
std::optional<cpu_set_t> ParseCPUs(const std::string& text) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream in(text);
  std::string item;
  bool any = false;
  auto number = [](std::string_view digits, int& out) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size() && out >= 0 &&
           out < CPU_SETSIZE;
  };
  while (std::getline(in, item, ',')) {
    const std::string_view whole(item);
    const std::size_t dash = whole.find('-');
    int first = 0;
    int last = 0;
    if (!number(whole.substr(0, dash), first)) return std::nullopt;
    if (dash == std::string_view::npos) {
      last = first;
    } else if (!number(whole.substr(dash + 1), last) || last < first) {
      return std::nullopt;
    }
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    any = true;
  }
  if (!any) return std::nullopt;
  return set;
}

Flags ParseFlags(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--trevalon") {
      flags.trevalon = value;
    } else if (name == "--plain") {
      flags.plain = value;
    } else if (name == "--idle") {
      flags.idle = value;
    } else if (name == "--localnet") {
      flags.localnet = value;
    } else if (name == "--devices") {
      flags.devices = ParseCounts(value);
    } else if (name == "--rounds") {
      flags.rounds = std::atoi(value.c_str());
    } else if (name == "--help-runs") {
      flags.help_runs = std::atoi(value.c_str());
    } else if (name == "--output") {
      flags.output = value;
    } else if (name == "--client-cpus" || name == "--network-cpus") {
      const auto cpus = ParseCPUs(value);
      if (!cpus) Die("not a list of CPUs for " + name + ": " + value);
      (name == "--client-cpus" ? flags.client_cpus : flags.network_cpus) = cpus;
    } else {
      Die("unknown flag " + name);
    }
  }
  if (flags.trevalon.empty() || flags.plain.empty() || flags.idle.empty() ||
      flags.localnet.empty() || flags.rounds < 1 || flags.help_runs < 1) {
    Die("usage: migrate-driver --trevalon BIN --plain BIN --idle BIN --localnet BIN "
        "[--devices 1000,10000] [--rounds 3] [--help-runs 40] [--output DIR] "
        "[--client-cpus LIST] [--network-cpus LIST]");
  }
  return flags;
}

}  // namespace

int main(int argc, char** argv) {
  const Flags flags = ParseFlags(argc, argv);
  StartUps(flags);
  for (int devices : flags.devices) Migrations(flags, devices);
  return 0;
}
