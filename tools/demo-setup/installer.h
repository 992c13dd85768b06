// demo-setup's work: read the distribution file through the setup programs' library (the very
// file the loader checked, when the loader handed it over): the setup header, then the manifest
// blocks; check the whole manifest, and make every folder and
// link and inflate every file out of the file-data area's stream into the target, each file
// checked against its checksum before it takes its name. Either everything is installed or,
// after any failure, nothing this run wrote is left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/demo-setup/install_target.h"
#include "tools/demo-setup/setup_args.h"

namespace demo_setup {

struct TInstallSummary {
  uint64_t Files = 0, Folders = 0, Links = 0, Bytes = 0;
  std::string Root;
};

// Report receives one line per installed entry.
// Throws EInstallError with a message for the user; what was written is removed by then,
// and the paths that could not be removed are named in the message.
TInstallSummary RunInstall(const TSetupArgs& Args, const std::function<void(const std::string&)>& Report);

// The folder name made of the application's name: '/' becomes '_'. Throws EInstallError when
// no usable name is left.
std::string FolderNameFor(const std::string& AppName);

}  // namespace demo_setup
