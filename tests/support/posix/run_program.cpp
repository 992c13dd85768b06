#include "tests/support/posix/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

extern char** environ;

namespace {

// An unnamed file of its own, so that nothing is left of it.
TFd TempFile() {
  char name[] = "/tmp/run-program-XXXXXX";
  TFd fd(::mkostemp(name, O_CLOEXEC));
  if (!fd.IsOpen()) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  return fd;
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

// The test's environment with Options.Unset and the names of Options.Env taken out, then
// Options.Env put in.
std::vector<std::string> EnvironmentOf(const TRunOptions& Options) {
  std::set<std::string> dropped(Options.Unset.begin(), Options.Unset.end());
  for (const auto& [name, value] : Options.Env) dropped.insert(name);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (dropped.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : Options.Env) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

int ExitCodeOf(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : KilledBySignal(WTERMSIG(Status)); }

int InChild(const std::function<int()>& Body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(Body());
  int status = 0;
  timespec step{0, 10000000};
  for (int i = 0; i < 3000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::nanosleep(&step, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<char*> VectorOf(std::vector<std::string>& Texts) {
  std::vector<char*> v;
  for (std::string& t : Texts) v.push_back(t.data());
  v.push_back(nullptr);
  return v;
}

TRunningProgram::TRunningProgram(const std::vector<std::string>& Argv, const TRunOptions& Options)
    : Out(TempFile()), Err(TempFile()) {
  TFd in;
  if (Options.StdinOpen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    in = TFd(ends[0]);
    In = TFd(ends[1]);
  } else {
    in = TempFile();
    if (WriteWhole(in.Get(), Options.Stdin.data(), Options.Stdin.size()) != 0)
      throw std::runtime_error("cannot write the program's input");
    ::lseek(in.Get(), 0, SEEK_SET);
  }
  std::vector<std::string> args = EmulatedCommand(Argv), env = EnvironmentOf(Options);
  std::vector<char*> argv = VectorOf(args), envp = VectorOf(env);

  gid_t group = 0;
  if (Options.User != static_cast<uid_t>(-1)) {
    passwd* user = ::getpwuid(Options.User);
    if (user == nullptr) throw std::runtime_error("no such user");
    group = user->pw_gid;
  }
  Child = ::fork();
  if (Child < 0) throw std::runtime_error("fork failed");
  if (Child == 0) {
    ::dup2(in.Get(), 0);
    ::dup2(Out.Get(), 1);
    ::dup2(Err.Get(), 2);
    if (Options.StdoutGone) {
      int gone[2];
      if (::pipe(gone) != 0) ::_exit(125);
      ::close(gone[0]);
      ::dup2(gone[1], 1);
    }
    if (Options.FileSizeLimit != 0) {
      struct rlimit limit = {Options.FileSizeLimit, Options.FileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (Options.OpenFileLimit != 0) {
      struct rlimit limit = {Options.OpenFileLimit, Options.OpenFileLimit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    }
    if (!Options.Cwd.empty() && ::chdir(Options.Cwd.c_str()) != 0) ::_exit(126);
    if (Options.User != static_cast<uid_t>(-1) &&
        (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(Options.User) != 0))
      ::_exit(124);
    if (Options.ProcessLimit != 0) {
      struct rlimit limit = {Options.ProcessLimit, Options.ProcessLimit};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(125);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

TRunningProgram::~TRunningProgram() {
  if (Child <= 0) return;
  ::kill(Child, SIGKILL);
  while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void TRunningProgram::Answer(const std::string& Text) {
  WriteWhole(In.Get(), Text.data(), Text.size());
  In.Close();
}

std::string TRunningProgram::ErrSoFar() {
  // The program writes at the offset it shares with this descriptor: read without moving it.
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::pread(Err.Get(), buf, sizeof buf, static_cast<off_t>(s.size()))) > 0;)
    s.append(buf, static_cast<size_t>(n));
  return s;
}

TRunResult TRunningProgram::Finish() {
  int status = 0;
  while (::waitpid(Child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("the program cannot be awaited");
  }
  Child = -1;
  TRunResult r;
  r.ExitCode = ExitCodeOf(status);
  r.Out = ReadAll(Out.Get());
  r.Err = ReadAll(Err.Get());
  return r;
}

TRunResult RunProgram(const std::vector<std::string>& Argv, const TRunOptions& Options) {
  return TRunningProgram(Argv, Options).Finish();
}

std::vector<std::string> EmulatedCommand(const std::vector<std::string>& Argv) {
#ifdef LOADER_TEST_EMULATOR
  char magic[4] = {};
  TFd f(::open(Argv.at(0).c_str(), O_RDONLY | O_CLOEXEC));
  if (f.IsOpen() && ::read(f.Get(), magic, sizeof magic) == sizeof magic && std::memcmp(magic, "\x7f" "ELF", 4) == 0) {
    std::vector<std::string> command = {LOADER_TEST_EMULATOR};
    command.insert(command.end(), Argv.begin(), Argv.end());
    return command;
  }
#endif
  return Argv;
}

std::string EmulatedProgramScript([[maybe_unused]] const std::string& Program) {
#ifdef LOADER_TEST_EMULATOR
  return "#!/bin/sh\nexec '" LOADER_TEST_EMULATOR "' -0 \"$0\" '" + Program + "' \"$@\"\n";
#else
  return "";
#endif
}
