// The version resource as distpack writes it and inspect reads it back; the version numbers and
// the UTF-8 texts it is made from.
#include <gtest/gtest.h>

#include <string>

#include "payload/format.h"
#include "payload/utf16.h"
#include "payload/version_resource.h"

namespace {

TEST(VersionResource, WhatIsWrittenReadsBackWithItsLayout) {
  TVersionInfo info;
  ASSERT_TRUE(ParseVersionNumber("1.2.3.65535", info.FileVersion));
  ASSERT_TRUE(LeadingVersionNumber("2.1 beta", info.ProductVersion));
  info.Strings = {{"CompanyName", "Ünïcode Ltd 株式会社"},
                  {"FileDescription", "x"},
                  {"LegalCopyright", "© 2026 𝄞"},
                  {"ProductName", "Demo"}};
  const std::vector<uint8_t> v = EncodeVersionResource(info);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v, EncodeVersionResource(info));

  // The root: its length is the whole, its value the fixed part of 52 bytes behind
  // "VS_VERSION_INFO" and its NUL (6 + 32 bytes, padded to 40).
  EXPECT_EQ(GetLE16(v.data()), v.size());
  EXPECT_EQ(GetLE16(v.data() + 2), 52);
  EXPECT_EQ(GetLE16(v.data() + 4), 0);
  EXPECT_EQ(GetLE32(v.data() + 40), 0xFEEF04BDu);
  EXPECT_EQ(GetLE32(v.data() + 40 + 8), 0x00010002u);   // 1.2
  EXPECT_EQ(GetLE32(v.data() + 40 + 12), 0x0003FFFFu);  // 3.65535
  EXPECT_EQ(GetLE32(v.data() + 40 + 16), 0x00020001u);  // 2.1
  EXPECT_EQ(GetLE32(v.data() + 40 + 20), 0u);
  EXPECT_EQ(GetLE32(v.data() + 40 + 32), 0x40004u);  // Windows NT
  EXPECT_EQ(GetLE32(v.data() + 40 + 36), 1u);        // an application
  // The translation closes the resource: English (United States), Unicode.
  EXPECT_EQ(GetLE16(v.data() + v.size() - 4), 0x0409);
  EXPECT_EQ(GetLE16(v.data() + v.size() - 2), 1200);

  const TVersionRead r = ReadVersionResource(v.data(), v.size());
  ASSERT_EQ(r.Fault, TVersionFault::None);
  EXPECT_EQ(VersionNumberText(r.FileVersion), "1.2.3.65535");
  EXPECT_EQ(VersionNumberText(r.ProductVersion), "2.1.0.0");
  ASSERT_EQ(r.Strings.size(), info.Strings.size());
  for (size_t i = 0; i < info.Strings.size(); ++i) {
    EXPECT_EQ(r.Strings[i].Table, "040904B0");
    EXPECT_EQ(r.Strings[i].Key, info.Strings[i].first);
    EXPECT_EQ(r.Strings[i].Value, info.Strings[i].second);
  }
}

TEST(VersionResource, WhatCannotBeWrittenAndWhatCannotBeRead) {
  TVersionInfo bad;
  bad.Strings = {{"ProductName", "\xff"}};
  EXPECT_TRUE(EncodeVersionResource(bad).empty());
  TVersionInfo large;
  large.Strings = {{"Comments", std::string(32000, 'x')}};
  EXPECT_FALSE(EncodeVersionResource(large).empty());
  large.Strings.push_back({"Other", std::string(1000, 'y')});
  EXPECT_TRUE(EncodeVersionResource(large).empty());

  TVersionInfo info;
  info.Strings = {{"ProductName", "Demo"}};
  const std::vector<uint8_t> v = EncodeVersionResource(info);
  auto with16 = [&v](size_t at, uint16_t value) {
    std::vector<uint8_t> b = v;
    PutLE16(b.data() + at, value);
    return b;
  };
  std::vector<uint8_t> cut = v;
  cut.pop_back();
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TVersionFault Fault;
  } cases[] = {
      {"the root longer than the resource", cut, TVersionFault::BlockCut},
      {"the root shorter than its header", with16(0, 4), TVersionFault::BlockCut},
      {"another key", with16(6, 'W'), TVersionFault::NotVersionInfo},
      {"a fixed part of 48 bytes", with16(2, 48), TVersionFault::FixedInfo},
      {"a fixed part without its signature", with16(40, 0), TVersionFault::FixedInfo},
      {"a child running past the root", with16(92, 0x7000), TVersionFault::BlockCut},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadVersionResource(c.Bytes.data(), c.Bytes.size()).Fault, c.Fault);
  }
}

TEST(VersionResource, VersionNumbersFromText) {
  struct TCase {
    const char* Text;
    bool Exact, Leading;
    const char* Number;
  } cases[] = {
      {"1.2.3.4", true, true, "1.2.3.4"},
      {"0.0.0.0", true, true, "0.0.0.0"},
      {"65535.65535.65535.65535", true, true, "65535.65535.65535.65535"},
      {"1.2.3", false, true, "1.2.3.0"},
      {"1.2.3.4.5", false, true, "1.2.3.4"},
      {"1.2.3.65536", false, true, "1.2.3.0"},
      {"2.1 beta", false, true, "2.1.0.0"},
      {"10.", false, true, "10.0.0.0"},
      {"1..2", false, true, "1.0.0.0"},
      {" 1.2.3.4", false, false, ""},
      {"v1.2", false, false, ""},
      {"", false, false, ""},
      {"1.2.3.-4", false, true, "1.2.3.0"},
      {"001.2.3.4", true, true, "1.2.3.4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TVersionNumber n;
    EXPECT_EQ(ParseVersionNumber(c.Text, n), c.Exact);
    TVersionNumber lead;
    EXPECT_EQ(LeadingVersionNumber(c.Text, lead), c.Leading);
    if (c.Leading) {
      EXPECT_EQ(VersionNumberText(lead), c.Number);
    }
  }
}

TEST(Utf16, SoundUtf8BothWaysAndWhatIsNot) {
  struct TCase {
    const char* Name;
    std::string Utf8;
    bool Sound;
    std::u16string Units;
  } cases[] = {
      {"ASCII", "Demo 1.0", true, u"Demo 1.0"},
      {"two bytes", "Ünï", true, u"Ünï"},
      {"three bytes", "株式会社", true, u"株式会社"},
      {"four bytes: a surrogate pair", "𝄞", true, u"\xD834\xDD1E"},
      {"the largest code point", "\xF4\x8F\xBF\xBF", true, u"\xDBFF\xDFFF"},
      {"a continuation byte first", "\x80", false, u""},
      {"cut short", "\xE6\xA0", false, u""},
      {"overlong", "\xC0\xAF", false, u""},
      {"a surrogate in UTF-8", "\xED\xA0\x80", false, u""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"0xFF", "a\xFF", false, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::u16string units;
    EXPECT_EQ(Utf8ToUtf16(c.Utf8, units), c.Sound);
    if (c.Sound) {
      EXPECT_EQ(units, c.Units);
      EXPECT_EQ(Utf16ToUtf8(units), c.Utf8);
    }
  }
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
}

}  // namespace
