#include "tests/support/posix/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

int TempFd() {
  char name[] = "/tmp/run-program-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  return fd;
}

// The argument vector execv wants, over the strings of argv (which must outlive it).
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv, const TRunOptions& options) {
  int in = TempFd(), out = TempFd(), err = TempFd();
  if (::write(in, options.Stdin.data(), options.Stdin.size()) != static_cast<ssize_t>(options.Stdin.size()))
    throw std::runtime_error("cannot write the program's input");
  ::lseek(in, 0, SEEK_SET);
  std::vector<char*> args = ArgvOf(argv);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.StdoutGone) {
      int gone[2];
      if (::pipe(gone) != 0) ::_exit(125);
      ::close(gone[0]);
      ::dup2(gone[1], 1);
    }
    if (options.FileSizeLimit != 0) {
      struct rlimit limit = {options.FileSizeLimit, options.FileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    for (const auto& [k, v] : options.Env) ::setenv(k.c_str(), v.c_str(), 1);
    if (!options.Cwd.empty() && ::chdir(options.Cwd.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  TRunResult r;
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.Out = ReadAll(out);
  r.Err = ReadAll(err);
  ::close(in);
  ::close(out);
  ::close(err);
  return r;
}

int StartProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args = ArgvOf(argv);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int WaitProgram(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
