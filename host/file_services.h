// Portable: no platform calls.
//
// Opening a file by name through the current host. What a channel does once open is in
// runtime/file_channel.h.
#pragma once

#include "runtime/fault.h"
#include "runtime/file_channel.h"
#include "runtime/short_string.h"

// F open on the existing file Name, read only, at position 0, naming it as File in its faults;
// or EInOutError, F left closed.
void OpenForRead(TFileChannel& F, const TShortString& Name, TFaultFile File = TFaultFile::Named);
