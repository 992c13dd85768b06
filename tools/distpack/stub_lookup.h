// Where distpack finds a stub it is not given. An installed distpack (<prefix>/bin) takes the
// stubs installed for it (<prefix>/lib/setup-loader), wherever the prefix was moved; one
// running in a build tree takes the stub built beside it.
#pragma once

#include <string>

namespace distpack {

// The default stub, and the one --windows names.
inline constexpr char PosixStubName[] = "loader";
inline constexpr char WindowsStubName[] = "loader.exe";
// The setup program that installs a tree packed with --files, taken where --setup is not given:
// the POSIX one beside the default stub, the Windows one beside loader.exe.
inline constexpr char PosixDemoSetupName[] = "demo-setup";
inline constexpr char WindowsDemoSetupName[] = "demo-setup.exe";
// The processors whose Linux stubs a cross build installs beside the default one, as
// loader-<processor>; --stub-arch names one.
inline constexpr const char* StubArchs[] = {"aarch64"};

// The stub's name for --stub-arch Arch ("loader-aarch64"); empty when Arch is not one of
// StubArchs.
std::string StubNameForArch(const std::string& Arch);
// StubArchs as a list for a message: "aarch64".
std::string KnownStubArchs();

// The path of the stub called `name`: `stubDir`/`name` first, with `stubDir` taken relative to
// the folder of `ownPath` (distpack's own file), then `name` beside distpack. Throws
// std::runtime_error naming both places when neither holds a file.
std::string FindStub(const std::string& name, const std::string& ownPath, const std::string& stubDir);
// The same for the demo-setup called `name`, found where the stubs are.
std::string FindDemoSetup(const std::string& name, const std::string& ownPath, const std::string& stubDir);

}  // namespace distpack
