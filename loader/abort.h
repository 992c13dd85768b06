// Portable: no platform calls.
#pragma once

#include "runtime/short_string.h"

// Raises Exception "The setup files are corrupted. Please obtain a new copy of the program."
[[noreturn]] void AbortCorrupted();
// Raises Exception with Msg.
[[noreturn]] void AbortWithMessage(const TShortString& Msg);

// The error box: the message alone, with a full stop appended when its last character is
// above '.'.
void ShowErrorMessage(const TShortString& Msg);
