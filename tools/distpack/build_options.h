// What `distpack build` is asked to make, and how its command line reads.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/distpack/identity_options.h"
#include "tools/distpack/stub_lookup.h"

namespace distpack {

struct TBuildOptions {
  std::string Out;
  std::string Setup;     // the setup program; empty: the demo-setup named SetupName
  std::string SetupName;  // with --files and no --setup: PosixDemoSetupName or WindowsDemoSetupName
  std::string Stub;      // empty: the stub named StubName, where distpack finds its stubs
  std::string StubName = PosixStubName;  // --windows: WindowsStubName; --stub-arch: loader-ARCH
  std::string Files;     // a folder tree to pack for demo-setup, or
  std::string FileData;  // a file put into the file-data area as it is
  // The setup header's six strings; Strings[0] is AppName.
  std::string Strings[6];
  bool StringGiven[6] = {};
  bool NoPrompt = false;
  // Packs a setup program that cannot run behind the stub (one that needs an interpreter or an
  // emulator the user's system is known to have).
  bool AllowAnySetup = false;
  bool StoredHeader = false;
  int Level = 9;
  // A Windows distribution file's icon and version information.
  TIdentityOptions Identity;
  // Show a progress line while compressing large inputs (on a terminal).
  bool Progress = false;
  // --help was asked for: nothing else was read.
  bool Help = false;
};

// A command line that cannot be read; the message says what is wrong.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments that follow "build", with those of each --args-from FILE in its place. Throws
// EUsage.
TBuildOptions ParseBuildArgs(const std::vector<std::string>& CommandLine);

// The synopsis, and what each option does (--help shows both).
extern const char BuildUsage[];
extern const char BuildOptionsHelp[];

}  // namespace distpack
