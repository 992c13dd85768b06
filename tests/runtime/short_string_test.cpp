#include <gtest/gtest.h>

#include <string>

#include "runtime/format.h"
#include "runtime/short_string.h"

TEST(ShortString, CutsAt255OnEveryWayIn) {
  std::string long_text(300, 'x');
  TShortString s(long_text);
  EXPECT_EQ(s.size(), 255u);
  s.Append("more");
  EXPECT_EQ(s.size(), 255u);
  char buffer[CTextBufferSize];
  EXPECT_EQ(std::string(ToCText(s, buffer)), std::string(255, 'x'));
  EXPECT_EQ(FromCText(long_text.c_str()).size(), 255u);
}

TEST(CompareNoCase, FoldsOnlyAsciiLetters) {
  struct Row {
    std::string a, b;
    bool equal;
  } rows[] = {
      {"/SP-", "/sp-", true},   {"/sP-", "/SP-", true}, {"\xE4", "\xC4", false}, {"/SP", "/SP-", false},
      {"", "", true},           {"[", "{", false},      {"@", "`", false},       {"abc", "ABC", true},
  };
  for (const Row& r : rows) EXPECT_EQ(CompareNoCase(r.a, r.b) == 0, r.equal) << r.a << " vs " << r.b;
  EXPECT_LT(CompareNoCase("/SP", "/SP-"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
}

TEST(Format, PutsTextsAndSignedDecimals) {
  EXPECT_EQ(FormatShort("/SL %s %d %d %s", {TShortString("C:\\L.EXE"), int32_t{309667}, int32_t{-1}, TShortString("")})
                .view(),
            "/SL C:\\L.EXE 309667 -1 ");
  EXPECT_EQ(FormatShort("%d", {int32_t{INT32_MIN}}).view(), "-2147483648");
  EXPECT_EQ(FormatShort("%d", {int32_t{0}}).view(), "0");
  // A NUL-terminated argument ends at its NUL.
  const char name[] = "ab\0cd";
  EXPECT_EQ(FormatShort("[%s]", {name}).view(), "[ab]");
  char small[6];
  EXPECT_STREQ(FormatBounded(small, 5, "%s!", {"abcdefgh"}), "abcde");
}

