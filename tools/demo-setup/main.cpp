// demo-setup: a small setup program for the loader. It installs the files that
// `distpack build --files` packed into the distribution file that started it.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/text/shown_string.h"
#include "tools/demo-setup/installer.h"
#include "tools/demo-setup/setup_args.h"

namespace {

// 0 installed; 2 a command line the loader would not have given; 3 nothing installed (a
// damaged file, a refused list, a failure to write). The loader passes the code on, and its
// own 1 (the error box) stays apart from these.
constexpr int ExitInstalled = 0;
constexpr int ExitUsage = 2;
constexpr int ExitFailed = 3;

// A line as the terminal shows it: the names in it come from the distribution file, and none of
// their steering characters may steer the terminal (print "installed 0 files" over the truth).
std::string Shown(const std::string& line) { return ShownString(TTextPolicy::Terminal, line); }

}  // namespace

int main(int argc, char** argv) {
  // A reader of the report that went away loses the report, not the install: a write to it
  // fails instead of ending the run half done.
  std::signal(SIGPIPE, SIG_IGN);
  demo_setup::TSetupArgs args;
  try {
    args = demo_setup::ParseSetupArgs(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const demo_setup::EArgsError& e) {
    std::fprintf(stderr, "demo-setup: %s\n", Shown(e.what()).c_str());
    return ExitUsage;
  }
  try {
    const demo_setup::TInstallSummary s = demo_setup::RunInstall(args, [](const std::string& line) {
      std::printf("%s\n", Shown(line).c_str());
      std::fflush(stdout);
    });
    auto count = [](uint64_t n, const char* what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string counts = count(s.Files, "file");
    counts += (s.Links > 0 ? ", " : " and ") + count(s.Folders, "folder");
    if (s.Links > 0) counts += " and " + count(s.Links, "link");
    std::printf("demo-setup: installed %s (%llu bytes) into %s\n", counts.c_str(),
                static_cast<unsigned long long>(s.Bytes), Shown(std::filesystem::absolute(s.Root).string()).c_str());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "demo-setup: %s\ndemo-setup: nothing was installed; what this run wrote has been removed\n",
                 Shown(e.what()).c_str());
    return ExitFailed;
  }
  return ExitInstalled;
}
