// What `distpack build` is asked to say of a Windows distribution file itself: the icon that
// Explorer shows and the version information its properties list.
#pragma once

#include <string>

namespace distpack {

struct TIdentityOptions {
  std::string Icon;              // an icon file (.ico); empty: the stub's own icons stay
  std::string ProductName;       // empty: --app-name
  std::string Company;           // empty: none
  std::string Description;       // empty: "<product name> Setup"
  std::string FileVersion;       // A.B.C.D; empty: 0.0.0.0, and no FileVersion text
  std::string ProductVersion;    // any text; empty: the file version's
  std::string Copyright;         // empty: none
  std::string OriginalFilename;  // empty: the output's file name

  // Any of them given: they apply to a Windows stub only.
  bool Any() const {
    return !Icon.empty() || !ProductName.empty() || !Company.empty() || !Description.empty() || !FileVersion.empty() ||
           !ProductVersion.empty() || !Copyright.empty() || !OriginalFilename.empty();
  }
};

}  // namespace distpack
