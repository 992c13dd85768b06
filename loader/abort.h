// Portable: no platform calls.
#pragma once

#include "loader/fault_text.h"
#include "runtime/fault.h"
#include "runtime/short_string.h"

// Raises Exception with corrupt data found at Where: the error box shows "The setup files are
// corrupted. Please obtain a new copy of the program."
[[noreturn]] void AbortCorrupted(const TFaultPlace& Where = {});
// Raises Exception refusing to go on, for Why, concerning Name (its end when NameCut), for the
// reason Io when known.
[[noreturn]] void Refuse(TRefusal Why, const TShortString& Name = {}, bool NameCut = false, TIoError Io = {});

// The error box: the message alone, with a full stop appended when its last character is
// above '.'.
void ShowErrorMessage(const TShortString& Msg);
