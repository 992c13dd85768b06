// Portable: no platform calls.
//
// UTF-8, in which the tools hold every name and path, and UTF-16, which the wide calls of
// Windows take and give, converted into each other strictly: a text that has no exact form on
// the other side is refused, never changed into one that names something else.
#pragma once

#include <string>
#include <string_view>

namespace text16 {

// Text's UTF-16 form; false when Text is no sound UTF-8 (a byte that begins no character, a
// character cut short, an overlong form, a surrogate's value, a value beyond U+10FFFF), with
// Out left as it was.
bool Utf8ToUtf16(std::string_view Text, std::u16string& Out);

// Text's UTF-8 form; false when Text holds a surrogate without its partner (which a Windows
// name or argument may hold, and which no UTF-8 can), with Out left as it was.
bool Utf16ToUtf8(std::u16string_view Text, std::string& Out);

}  // namespace text16
