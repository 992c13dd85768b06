// distpack: builds distribution files and inspects them.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/platform_host.h"
#include "tools/common/tool_os.h"
#include "tools/distpack/build_options.h"
#include "tools/distpack/dist_builder.h"
#include "tools/distpack/inspect.h"
#include "tools/distpack/inspect_report.h"

namespace {

// 0 done, 1 refused or unsound, 2 a command line that cannot be read.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char InspectUsage[] = "usage: distpack inspect FILE [--json]\n";

int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "distpack: %s\n", why);
  std::fprintf(stderr, "%s%s", distpack::BuildUsage, InspectUsage);
  return ExitUsage;
}

int Build(const std::vector<std::string>& args) {
  distpack::TBuildOptions options;
  try {
    options = distpack::ParseBuildArgs(args);
  } catch (const distpack::EUsage& e) {
    return Usage(e.what());
  }
  options.Progress = tool_os::IsTerminal(stderr);
  try {
    distpack::BuildDistributionFile(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "distpack: %s\n", e.what());
    return ExitFailed;
  }
  return ExitDone;
}

int InspectCommand(const std::vector<std::string>& args) {
  std::string path;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      path = a;
    } else {
      return Usage(("unexpected argument " + a).c_str());
    }
  }
  if (path.empty()) return Usage("inspect needs a FILE");
  auto sink = json ? distpack::MakeJsonReport(stdout, stderr, path) : distpack::MakeTextReport(stdout, stderr, path);
  return distpack::Inspect(path, *sink) == 0 ? ExitDone : ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The loader's file services and readers serve inspect; they go through the host.
  THostScope scope(PlatformHost(argc, argv));
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "build") return Build(args);
  if (command == "inspect") return InspectCommand(args);
  if (command == "--help" || command == "-h" || command == "help") {
    Usage(nullptr);
    return ExitDone;
  }
  return Usage(("unknown command " + command).c_str());
}
