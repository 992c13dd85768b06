#include "tools/distpack/stub_lookup.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace distpack {

namespace fs = std::filesystem;

std::string StubNameForArch(const std::string& Arch) {
  for (const char* known : StubArchs)
    if (Arch == known) return std::string(PosixStubName) + "-" + known;
  return "";
}

std::string KnownStubArchs() {
  std::string list;
  for (const char* known : StubArchs) list += (list.empty() ? "" : ", ") + std::string(known);
  return list;
}

namespace {

// `what` names the program in the message, `option` the option that gives one instead.
std::string FindInstalled(const std::string& name, const std::string& ownPath, const std::string& stubDir,
                          const std::string& what, const std::string& option) {
  const fs::path ownDir = fs::path(ownPath).parent_path();
  // The installed place comes first: an installed distpack must not take an unrelated program
  // that happens to share the stub's name in its bin folder.
  const fs::path places[] = {(ownDir / stubDir / name).lexically_normal(), ownDir / name};
  for (const fs::path& p : places) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  throw std::runtime_error("found no " + what + name + " in " + places[0].parent_path().string() +
                           " or beside distpack in " + ownDir.string() + "; give one with " + option);
}

}  // namespace

std::string FindStub(const std::string& name, const std::string& ownPath, const std::string& stubDir) {
  return FindInstalled(name, ownPath, stubDir, "stub ", "--stub");
}

std::string FindDemoSetup(const std::string& name, const std::string& ownPath, const std::string& stubDir) {
  return FindInstalled(name, ownPath, stubDir, "", "--setup");
}

}  // namespace distpack
