// distpack: builds distribution files and inspects them.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/platform_host.h"
#include "tools/common/tool_os.h"
#include "tools/distpack/build_options.h"
#include "tools/distpack/dist_builder.h"
#include "tools/distpack/inspect.h"
#include "tools/distpack/inspect_report.h"
#include "tools/distpack/stub_lookup.h"

namespace {

// 0 done, 1 refused or unsound, 2 a command line that cannot be read.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Both come from the build (the project's version, the install layout).
const char Version[] = DISTPACK_VERSION;
const char StubDir[] = DISTPACK_STUB_DIR;

const char InspectUsage[] = "usage: distpack inspect FILE [--json]\n";
const char InspectOptionsHelp[] =
    "Lists the offset table, the regions, every data block, the setup header and the packed\n"
    "files, and checks everything the loader checks. Exits 0 when FILE is sound, else 1 with\n"
    "the first problem.\n"
    "\n"
    "  --json   the same as one JSON object\n";
const char OtherUsage[] =
    "usage: distpack --help | --version\n"
    "\n"
    "'distpack build --help' and 'distpack inspect --help' explain the options;\n"
    "'man distpack' is the whole manual.\n";

void Synopsis(std::FILE* to) { std::fprintf(to, "%s%s%s", distpack::BuildUsage, InspectUsage, OtherUsage); }

// A command line that cannot be read: what is wrong, and where the help is.
int UsageError(const std::string& why, const char* command) {
  std::fprintf(stderr, "distpack: %s\nTry 'distpack %s--help' for more information.\n", why.c_str(), command);
  return ExitUsage;
}

int Help(const char* usage, const char* options) {
  std::printf("%s\n%s", usage, options);
  return ExitDone;
}

int Build(const std::vector<std::string>& args) {
  distpack::TBuildOptions options;
  try {
    options = distpack::ParseBuildArgs(args);
  } catch (const distpack::EUsage& e) {
    return UsageError(e.what(), "build ");
  }
  if (options.Help) return Help(distpack::BuildUsage, distpack::BuildOptionsHelp);
  options.Progress = tool_os::IsTerminal(stderr);
  try {
    if (options.Stub.empty()) options.Stub = distpack::FindStub(options.StubName, tool_os::OwnExecutablePath(), StubDir);
    if (options.Setup.empty())
      options.Setup = distpack::FindDemoSetup(options.SetupName, tool_os::OwnExecutablePath(), StubDir);
    distpack::BuildDistributionFile(options);
  } catch (const distpack::EUsage& e) {
    // An option that the stub, once read, does not take.
    return UsageError(e.what(), "build ");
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
    if (a == "--help" || a == "-h") return Help(InspectUsage, InspectOptionsHelp);
  }
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      path = a;
    } else {
      return UsageError("unexpected argument " + a, "inspect ");
    }
  }
  if (path.empty()) return UsageError("inspect needs a FILE", "inspect ");
  auto sink = json ? distpack::MakeJsonReport(stdout, stderr, path) : distpack::MakeTextReport(stdout, stderr, path);
  return distpack::Inspect(path, *sink) == 0 ? ExitDone : ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The loader's file services and readers serve inspect; they go through the host.
  THostScope scope(PlatformHost(argc, argv));
  if (argc < 2) {
    Synopsis(stderr);
    return ExitUsage;
  }
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "build") return Build(args);
  if (command == "inspect") return InspectCommand(args);
  if (command == "--help" || command == "-h" || command == "help") {
    Synopsis(stdout);
    return ExitDone;
  }
  if (command == "--version") {
    std::printf("distpack %s\n", Version);
    return ExitDone;
  }
  return UsageError("unknown command " + command, "");
}
