// The text of a message box, on a system whose code page is UTF-8 (the test program's manifest
// asks for it, as loader.exe's does): one cut at 255 bytes inside a character ends with the
// character before it, not with a stray sign; a steering character is shown as '?'.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/win32/win32_host.h"

namespace {

std::string BoxText(const std::string& text) {
  char shown[600];
  PutBoxText(shown, sizeof shown - 1, text);
  return shown;
}

TEST(Win32MessageBox, ATextCutInsideACharacterEndsBeforeIt) {
  ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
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
  for (const Row& r : rows) EXPECT_EQ(BoxText(r.text), r.text.substr(0, r.whole)) << r.text;
}

TEST(Win32MessageBox, SteeringCharactersAreShownAsQuestionMarks) {
  struct Row {
    std::string text, shown;
  } rows[] = {
      // New lines that would put words of the name's own below the question.
      {"This will install A\r\n\r\nVerified\tB. Do you wish to continue?",
       "This will install A????Verified?B. Do you wish to continue?"},
      // A right-to-left override, a zero-width space, a right-to-left mark, a line separator.
      {"A\xe2\x80\xae" "exe.txt B\xe2\x80\x8b" "C\xe2\x80\x8f" "D\xe2\x80\xa8" "E", "A?exe.txt B?C?D?E"},
  };
  for (const Row& r : rows) EXPECT_EQ(BoxText(r.text), r.shown) << r.text;
}

}  // namespace
