// A Windows stub given the application's identity: its resource section rebuilt with the icon
// and the version information of the distribution file it will front, the stub's own other
// resources (its manifest) as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/version_resource.h"

namespace distpack {

// Everything resolved: the texts as they will stand, in UTF-8.
struct TStubIdentity {
  // The icon file's bytes and its name for messages; no icon when Icon is empty.
  std::vector<uint8_t> Icon;
  std::string IconName;
  TVersionInfo Version;
};

struct TIdentifiedStub {
  std::vector<uint8_t> Image;
  // Where its CheckSum field stands, for the checksum of the whole distribution file.
  uint32_t CheckSumAt = 0;
};

// Stub, a PE image described as StubName ("the stub PATH"), with its icons replaced by
// Identity's icon (each image an RT_ICON, numbered from 1, and the RT_GROUP_ICON 1) when one is
// given and its version resource by Identity's. Throws ERefused (dist_builder.h) naming the
// icon file or the stub and why it cannot be used.
TIdentifiedStub StubWithIdentity(const std::vector<uint8_t>& Stub, const std::string& StubName,
                                 const TStubIdentity& Identity);

}  // namespace distpack
