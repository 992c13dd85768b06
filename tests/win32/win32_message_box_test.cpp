// The text of a message box: one cut at 255 bytes inside a character ends with the character
// before it, not with a stray sign.
#include <gtest/gtest.h>

#include <string>

#include "host/win32/win32_host.h"

namespace {

TEST(Win32MessageBox, ATextCutInsideACharacterEndsBeforeIt) {
  struct Row {
    std::string text;
    size_t whole;
  } rows[] = {
      {"This will install Приложение. Do you wish to continue?", 64},
      // Cyrillic letters take two bytes, CJK ones three, this face four.
      {"Приложени\xD0", 18},
      {"安\xE8", 3},
      {"安\xE8\xA3", 3},
      {"a\xF0\x9F\x98", 1},
      {"a\xF0\x9F\x98\x80", 5},
      {"\xD0", 0},
      {"", 0},
      // Bytes that are no part of UTF-8, and no cut made, stay.
      {"a\xFF" "b\xD0", 3},
      {"a\xD0\x9F\xFF", 4},
      {"\x80\x80\x80\x80", 4},
  };
  for (const Row& r : rows) EXPECT_EQ(Utf8WholeCharactersLength(r.text), r.whole) << r.text;
}

}  // namespace
