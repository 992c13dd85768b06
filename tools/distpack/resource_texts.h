// The words for what the PE readers and the resource rebuild say of a stub and an icon file:
// distpack build's refusals and distpack inspect's listing.
#pragma once

#include <string>

#include "payload/icon_file.h"
#include "payload/pe_resources.h"
#include "payload/resource_edit.h"

namespace distpack {

// What is wrong with a resource tree.
std::string TreeFaultText(TResourceTreeFault Fault);
// Why a stub's resources cannot be rebuilt, after "the stub PATH ...": "is signed (...)".
std::string EditRefusalText(const TEditableImage& Edit);
// What is wrong with an icon file, after "the icon PATH ...": "image 2 of 3: ...".
std::string IconFaultText(const TIconRead& Read);

}  // namespace distpack
