/*
 * Starts a child process with exact arguments, environment and streams, collects what it writes
 * and turns its end into a ProcessResult. RunProcess makes one pipe per stream, hands the write
 * ends to StartChild, polls the read ends until both are closed or the limit passes, and then
 * reaps the child. StartChild can also be used alone; its caller then has to wait for the child.
 * The descriptors opened here are close-on-exec, so of these the program keeps only the copies
 * that dup2 makes.
 */
#include "testing/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trevalon::testkit::process {
namespace {

Error SystemError(const std::string& what, int code) {
  return Error::New("process: " + what + ": " + std::strerror(code));
}

// The pointers lead into `items`, which must outlive the result and stay unchanged meanwhile. The
// null pointer at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t StartChild(char* const* argv, char* const* envp, int out_fd, int err_fd, int* error) {
  // Everything the child needs is ready before the fork: between fork and exec only
  // async-signal-safe calls are allowed. A failed exec writes its errno to `report`.
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int report[2] = {-1, -1};
  if (null_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    if (null_fd >= 0) close(null_fd);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The parent may have died before the death signal was asked for: then nobody would send it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent &&
        dup2(null_fd, STDIN_FILENO) >= 0 && dup2(out_fd, STDOUT_FILENO) >= 0 &&
        dup2(err_fd, STDERR_FILENO) >= 0) {
      execve(argv[0], argv, envp);
    }
    const int code = errno;
    (void)write(report[1], &code, sizeof code);
    // _exit skips the exit handlers and the unflushed stdio buffers copied from the parent, which
    // would otherwise run or be written twice.
    _exit(127);
  }
  // Saved first, since the close calls below may change errno.
  const int fork_error = errno;
  close(null_fd);
  // If the parent kept this end open, the read below would never see the end of the pipe.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    *error = fork_error;
    return -1;
  }
  int code = 0;
  ssize_t got = 0;
  // A successful exec closes the child's write end, so the read gives 0 bytes; a failed one
  // delivers a whole int. The caller thus learns of a missing program here and not from exit
  // status 127.
  while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    *error = code;
    return -1;
  }
  return pid;
}

Result<ProcessResult> RunProcess(const std::string& program, const ProcessOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return SystemError("pipe", errno);
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    int code = errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return SystemError("pipe", code);
  }

  std::vector<std::string> argv_items{program};
  argv_items.insert(argv_items.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_items = options.environment;
  auto argv = Pointers(argv_items);
  auto envp = Pointers(env_items);

  int spawn_error = 0;
  const pid_t pid = StartChild(argv.data(), envp.data(), out_pipe[1], err_pipe[1], &spawn_error);
  // With these copies open in the parent, the read ends would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawn_error != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return SystemError("could not start " + program, spawn_error);
  }

  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + options.limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  int open_count = 2;
  // Both pipes are drained in one loop: reading one to its end first could leave the program stuck
  // writing to the other once that pipe is full.
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.killed = true;
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[8192];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores a negative descriptor and sets its revents to 0, so a closed stream drops
        // out of the loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // SIGKILL is 9, so a program killed at its limit gives 137.
    result.exit_status = 128 + WTERMSIG(status);
  }
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the line end. For "a\n\nb" the starts are 0, 2 and 3, giving "a", "" and "b"; for
    // "a\n" the next start equals the size, so no empty last line is added.
    start = end + 1;
  }
  return lines;
}

}  // namespace trevalon::testkit::process
