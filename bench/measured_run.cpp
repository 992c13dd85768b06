#include "bench/measured_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/posix_fd.h"

namespace bench {

TMeasuredRun RunMeasured(const std::string& Spawner, const std::vector<std::string>& Argv, const std::string& In,
                         const std::string& Out, const std::string& Err) {
  std::vector<std::string> args = {Spawner, In, Out, Err};
  args.insert(args.end(), Argv.begin(), Argv.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  TFd reader(fds[0]), writer(fds[1]);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(writer.Get(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  writer.Close();
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(reader.Get(), buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  TMeasuredRun run{};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(said.c_str(), "%d %ld %lf", &run.Exit, &run.PeakKiB, &run.Seconds) != 3)
    throw std::runtime_error("bench-spawn could not run " + Argv[0]);
  return run;
}

}  // namespace bench
