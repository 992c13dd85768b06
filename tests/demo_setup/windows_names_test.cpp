// Which names demo-setup refuses to place on Windows: one table of names and the fault each
// must get, among them names that look near a refused one and are sound.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/windows_names.h"

namespace {

using windows_names::CheckWindowsName;
using windows_names::TWindowsNameFault;
using F = TWindowsNameFault;

struct TNameRow {
  std::string Name;
  TWindowsNameFault Fault;
};

const TNameRow Names[] = {
    // Sound names, some near a refused one.
    {"readme.txt", F::None},
    {"\xD0\x96\xD1\x83\xD0\xBA.txt", F::None},          // Cyrillic
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", F::None},  // CJK
    {"\xF0\x9F\x98\x80 smile", F::None},                // beyond U+FFFF
    {".hidden", F::None},
    {" leading blank", F::None},
    {"a..b", F::None},
    {"CONSOLE", F::None},
    {"CON_x.txt", F::None},
    {"NULL", F::None},
    {"COM10", F::None},
    {"LPT", F::None},
    {"com1x.log", F::None},
    {"xCON", F::None},
    {"COM\xC2\xB4", F::None},  // an acute accent, not a superscript digit
    {"file~1.txt", F::None},
    // No UTF-8.
    {"\xFF", F::NotUtf8},
    {"over\xC0\xAFlong", F::NotUtf8},
    {"\xED\xA0\x80 surrogate", F::NotUtf8},
    {"cut\xE6\x97", F::NotUtf8},
    {"\xF4\x90\x80\x80", F::NotUtf8},  // beyond U+10FFFF
    // Controls.
    {"a\tb", F::Control},
    {"line\nend", F::Control},
    {"\x1F", F::Control},
    // Streams and drives.
    {"a:b", F::Stream},
    {"file::$DATA", F::Stream},
    {"c:", F::Stream},
    {"CON:", F::Stream},
    // Separators.
    {"a\\b", F::Separator},
    {"..\\up", F::Separator},
    {"a/b", F::Separator},
    // The characters the system keeps.
    {"a<b", F::Reserved},
    {"a>b", F::Reserved},
    {"say \"hi\"", F::Reserved},
    {"a|b", F::Reserved},
    {"what?", F::Reserved},
    {"*", F::Reserved},
    // A dot or a blank at the end.
    {"a.", F::TrailingDotOrBlank},
    {"a ", F::TrailingDotOrBlank},
    {"...", F::TrailingDotOrBlank},
    {"x. ", F::TrailingDotOrBlank},
    {"CON.", F::TrailingDotOrBlank},
    // Devices, alone or with an extension, in any letter case.
    {"CON", F::Device},
    {"con", F::Device},
    {"Con.txt", F::Device},
    {"nul.tar.gz", F::Device},
    {"PRN", F::Device},
    {"aux.c", F::Device},
    {"COM1", F::Device},
    {"com9.log", F::Device},
    {"COM0", F::Device},
    {"LPT1", F::Device},
    {"lpt9", F::Device},
    {"COM\xC2\xB9", F::Device},  // COM with a superscript one
    {"LPT\xC2\xB3.txt", F::Device},
    {"lpt\xC2\xB2", F::Device},
    {"CONIN$", F::Device},
    {"conout$.x", F::Device},
    {"CON .txt", F::Device},
    {"Com1  .log", F::Device},
};

std::string Spelled(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TEST(WindowsNames, EachNameGetsItsFault) {
  for (const TNameRow& row : Names)
    EXPECT_EQ(static_cast<int>(CheckWindowsName(row.Name)), static_cast<int>(row.Fault))
        << "[" << Spelled(row.Name) << "]";
}

// Every fault is explained in a message; a sound name needs none.
TEST(WindowsNames, EveryFaultHasItsWords) {
  EXPECT_EQ(windows_names::WindowsNameProblem(F::None), "");
  for (TWindowsNameFault f :
       {F::NotUtf8, F::Control, F::Stream, F::Separator, F::Reserved, F::TrailingDotOrBlank, F::Device})
    EXPECT_NE(windows_names::WindowsNameProblem(f), "") << static_cast<int>(f);
  EXPECT_NE(windows_names::WindowsNameProblem(F::Device).find("NUL"), std::string::npos);
  EXPECT_NE(windows_names::WindowsNameProblem(F::Stream).find("':'"), std::string::npos);
}

// A path is refused at its first name that Windows cannot hold, which is named.
TEST(WindowsNames, APathIsRefusedAtItsFirstFaultyName) {
  EXPECT_EQ(static_cast<int>(windows_names::CheckWindowsPath("a/b/c.txt").Fault), static_cast<int>(F::None));
  const windows_names::TWindowsPathFault f = windows_names::CheckWindowsPath("docs/aux.c/x:y");
  EXPECT_EQ(static_cast<int>(f.Fault), static_cast<int>(F::Device));
  EXPECT_EQ(f.Name, "aux.c");
  EXPECT_EQ(windows_names::CheckWindowsPath("a/b/trail.").Name, "trail.");
}

}  // namespace
