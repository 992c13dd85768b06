// UTF-8 and UTF-16 converted into each other exactly, and a text without an exact form on the
// other side refused, the output left as it was.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/utf16.h"

namespace {

struct TPairRow {
  std::string Utf8;
  std::u16string Utf16;
};

const TPairRow Pairs[] = {
    {"", u""},
    {"A z", u"A z"},
    {"\x7F", u"\x7F"},
    {"\xC2\x80", u"\x0080"},
    {"\xD0\x96\xD1\x83\xD0\xBA", u"\x0416\x0443\x043A"},
    {"\xEF\xBF\xBF", u"\xFFFF"},
    {"\xE6\x97\xA5\xE6\x9C\xAC", u"\x65E5\x672C"},
    {"\xF0\x90\x80\x80", u"\xD800\xDC00"},  // U+10000, the first beyond the plane
    {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // U+1F600
    {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF, the last
    {"a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
};

TEST(Utf16, EachPairConvertsBothWays) {
  for (const TPairRow& row : Pairs) {
    std::u16string utf16;
    ASSERT_TRUE(text16::Utf8ToUtf16(row.Utf8, utf16)) << row.Utf8;
    EXPECT_EQ(utf16, row.Utf16) << row.Utf8;
    std::string utf8;
    ASSERT_TRUE(text16::Utf16ToUtf8(row.Utf16, utf8)) << row.Utf8;
    EXPECT_EQ(utf8, row.Utf8);
  }
}

TEST(Utf16, WhatHasNoExactFormIsRefused) {
  for (const std::string bad : {"\xFF", "\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE6\x97",
                                "\xF4\x90\x80\x80", "ok\xC2"}) {
    std::u16string out = u"kept";
    EXPECT_FALSE(text16::Utf8ToUtf16(bad, out)) << bad;
    EXPECT_EQ(out, u"kept");
  }
  for (const std::u16string& bad :
       {std::u16string(u"\xD800"), std::u16string(u"\xDC00"), std::u16string(u"a\xDC00\xD800"),
        std::u16string(u"x\xD83D"), std::u16string(u"\xD83Dx")}) {
    std::string out = "kept";
    EXPECT_FALSE(text16::Utf16ToUtf8(bad, out));
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
