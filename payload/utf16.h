// Portable: no platform calls.
//
// UTF-8 to UTF-16 and back, for the texts a PE image's resources hold in UTF-16 (names in the
// resource tree, the version information's keys and values) and distpack takes and shows in
// UTF-8.
#pragma once

#include <string>
#include <string_view>

// Text as UTF-16 code units. False, with Out left undefined, when Text is no sound UTF-8: a
// byte that begins no character, a character cut short, an overlong form, a surrogate, a code
// point beyond U+10FFFF.
bool Utf8ToUtf16(std::string_view Text, std::u16string& Out);

// Units as UTF-8; a surrogate without its partner becomes U+FFFD, as the system shows it.
std::string Utf16ToUtf8(std::u16string_view Units);
