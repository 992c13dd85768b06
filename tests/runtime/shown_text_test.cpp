// Text shown to people: what each policy makes of a steering character, of a byte that is no
// part of UTF-8 and of a character cut short; where a cut falls; the forms the dialog programs
// get; and the steering characters against the Unicode data.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/text/dialog_text.h"
#include "runtime/text/shown_string.h"
#include "runtime/text/shown_text.h"
#include "runtime/text/steering.h"

namespace {

// The text whole, as a policy shows it, through the C interface with its exact room.
std::string Shown(TTextPolicy policy, const std::string& text) {
  std::string out(text.size() * ShownGrowth(policy), '\0');
  size_t taken = 0;
  out.resize(PutShown(policy, out.data(), out.size(), text.data(), text.size(), &taken));
  EXPECT_EQ(taken, text.size()) << "not all of it was shown: " << text;
  return out;
}

// The policies that read UTF-8. Each row is one text and what each of them shows.
TEST(ShownText, EachPolicyShowsSteeringCharactersAndStrayBytesAsItSays) {
  struct Row {
    std::string Text, Terminal, Dialog, WindowsBox, Json;
  } rows[] = {
      {"Setup", "Setup", "Setup", "Setup", "Setup"},
      // C0 controls and DEL; JSON's short forms where it has them.
      {"A\x1b[2J\rB\x7f\tC", "A?[2J?B??C", "A?[2J?B??C", "A?[2J?B??C", "A\\u001b[2J\\rB\\u007f\\tC"},
      // C1 controls as raw bytes (CSI, for one), which are no UTF-8, and in UTF-8.
      {"a\x9b" "2Jb\x80\x9f", "a?2Jb??", "a?2Jb??", "a\x9b" "2Jb\x80\x9f", "a\\udc9b2Jb\\udc80\\udc9f"},
      {"a\xc2\x80\xc2\x9b" "2J\xc2\x9fz", "a??2J?z", "a??2J?z", "a??2J?z", "a\\u0080\\u009b2J\\u009fz"},
      // The bidirectional embeddings, overrides and isolates.
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "?????", "?????", "?????",
       "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????", "????", "????", "\\u2066\\u2067\\u2068\\u2069"},
      // The zero-width space, the right-to-left and Arabic letter marks, the line and paragraph
      // separators.
      {"x\xe2\x80\x8b\xe2\x80\x8f\xd8\x9c\xe2\x80\xa8\xe2\x80\xa9y", "x?????y", "x?????y", "x?????y",
       "x\\u200b\\u200f\\u061c\\u2028\\u2029y"},
      // More format characters: the byte-order mark, the soft hyphen, the word joiner, an
      // inhibitor of symmetric swapping, a tag beyond U+FFFF (a surrogate pair in JSON).
      {"\xef\xbb\xbf\xc2\xad\xe2\x81\xa0\xe2\x81\xaa\xf3\xa0\x80\x81", "?????", "?????", "?????",
       "\\ufeff\\u00ad\\u2060\\u206a\\udb40\\udc01"},
      // Their neighbours that are shown: a narrow no-break space, an unassigned code point, a
      // no-break space, a sign, an Arabic semicolon, a hyphenation point.
      {"\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xa9\xd8\x9b\xe2\x80\xa7", "\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xa9\xd8\x9b\xe2\x80\xa7",
       "\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xa9\xd8\x9b\xe2\x80\xa7", "\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xa9\xd8\x9b\xe2\x80\xa7",
       "\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xa9\xd8\x9b\xe2\x80\xa7"},
      {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
       "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
       "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      // Another character set's letters stay on a terminal; a dialog takes UTF-8 only; the box
      // leaves out what begins a character at the end.
      {"Caf\xe9 \xc4", "Caf\xe9 \xc4", "Caf? ?", "Caf\xe9 ", "Caf\\udce9 \\udcc4"},
      // A character cut short by the text's end.
      {"end\xe2\x82", "end\xe2?", "end??", "end", "end\\udce2\\udc82"},
      // An overlong '/', a surrogate, a code point beyond U+10FFFF: each byte is stray.
      {"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", "\xc0\xaf\xed\xa0?\xf4???", "?????????",
       "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
       "\\udcc0\\udcaf\\udced\\udca0\\udc80\\udcf4\\udc90\\udc80\\udc80"},
      {"say \"hi\" C:\\x/y", "say \"hi\" C:\\x/y", "say \"hi\" C:\\x/y", "say \"hi\" C:\\x/y",
       "say \\\"hi\\\" C:\\\\x/y"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Shown(TTextPolicy::Terminal, r.Text), r.Terminal) << r.Text;
    EXPECT_EQ(Shown(TTextPolicy::Dialog, r.Text), r.Dialog) << r.Text;
    EXPECT_EQ(Shown(TTextPolicy::WindowsBox, r.Text), r.WindowsBox) << r.Text;
    EXPECT_EQ(Shown(TTextPolicy::Json, r.Text), r.Json) << r.Text;
  }
}

// The policies that read bytes: a box on a system whose code page is not UTF-8, and the tools'
// messages.
TEST(ShownText, TheBytePoliciesReadNoUtf8) {
  struct Row {
    std::string Text, WindowsBoxAnsi, Diagnostic;
  } rows[] = {
      {"Setup", "Setup", "Setup"},
      {"A\x1b[2J\rB\x7f\tC", "A?[2J?B??C", "A\\x1b[2J\\x0dB\\x7f\\x09C"},
      // Every byte from 0x80 up is a character of the code page (0x80 is the euro sign in 1252).
      {"Caf\xe9 \x80\x9b \xc2\xa0", "Caf\xe9 \x80\x9b \xc2\xa0", "Caf\\xe9 \\x80\\x9b \\xc2\\xa0"},
      {"\xe2\x80\xae", "\xe2\x80\xae", "\\xe2\\x80\\xae"},
      {"say \"hi\" C:\\x", "say \"hi\" C:\\x", "say \\x22hi\\x22 C:\\x5cx"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Shown(TTextPolicy::WindowsBoxAnsi, r.Text), r.WindowsBoxAnsi) << r.Text;
    EXPECT_EQ(Shown(TTextPolicy::Diagnostic, r.Text), r.Diagnostic) << r.Text;
  }
  EXPECT_EQ(Quoted("a\"b\x01"), "\"a\\x22b\\x01\"");
  EXPECT_EQ(JsonString("a\"b\x01\x87"), "\"a\\\"b\\u0001\\udc87\"");
}

// A policy's own cut falls before a unit whose shown form does not fit, never inside it; the
// box leaves out a character that a cut made before it cut short.
TEST(ShownText, ACutFallsBeforeACharacter) {
  struct Row {
    TTextPolicy Policy;
    std::string Text;
    size_t Room;
    std::string Shown;
    size_t Taken;
  } rows[] = {
      {TTextPolicy::Terminal, "Caf\xc3\xa9!", 4, "Caf", 3},
      {TTextPolicy::Terminal, "Caf\xc3\xa9!", 5, "Caf\xc3\xa9", 5},
      {TTextPolicy::Dialog, "ab\xe2\x80\xae" "c", 3, "ab?", 5},
      {TTextPolicy::Json, "a\x01" "b", 6, "a", 1},
      {TTextPolicy::Json, "a\x01" "b", 7, "a\\u0001", 2},
      {TTextPolicy::Diagnostic, "a\x01" "b", 4, "a", 1},
      {TTextPolicy::Diagnostic, "a\x01" "b", 5, "a\\x01", 2},
      // Cyrillic letters take two bytes, CJK ones three, this face four.
      {TTextPolicy::WindowsBox, "Приложени\xD0", 64, "Приложени", 19},
      {TTextPolicy::WindowsBox, "安\xE8\xA3", 64, "安", 5},
      {TTextPolicy::WindowsBox, "a\xF0\x9F\x98", 64, "a", 4},
      {TTextPolicy::WindowsBox, "a\xF0\x9F\x98\x80", 64, "a\xF0\x9F\x98\x80", 5},
      // Bytes that are no part of UTF-8, and no cut made, stay.
      {TTextPolicy::WindowsBox, "a\xFF" "b\xD0", 64, "a\xFF" "b", 4},
      {TTextPolicy::WindowsBox, "\x80\x80\x80\x80", 64, "\x80\x80\x80\x80", 4},
  };
  for (const Row& r : rows) {
    std::string out(r.Room, '\0');
    size_t taken = 0;
    out.resize(PutShown(r.Policy, out.data(), out.size(), r.Text.data(), r.Text.size(), &taken));
    EXPECT_EQ(out, r.Shown) << r.Text << " in " << r.Room;
    EXPECT_EQ(taken, r.Taken) << r.Text << " in " << r.Room;
  }
  // The growth each policy states is room enough for its worst text.
  const std::string worst = "\x01\x80\xc2\xad\xf3\xa0\x80\x81\"";
  for (TTextPolicy p : {TTextPolicy::Terminal, TTextPolicy::Dialog, TTextPolicy::WindowsBox,
                        TTextPolicy::WindowsBoxAnsi, TTextPolicy::Json, TTextPolicy::Diagnostic})
    Shown(p, worst);
}

const std::string Zwsp = "\xe2\x80\x8b", Joiner = "\xe2\x81\xa0";

// Every character but the first DialogRunUnbroken of a run without a blank, with a break before it.
std::string Broken(const std::string& character, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i >= DialogRunUnbroken ? Zwsp : "") + character;
  return out;
}

std::string InForm(TDialogTextForm form, const std::string& text, size_t room = 4096) {
  std::string out(room, '\0');
  out.resize(PutDialogText(form, out.data(), out.size(), text.data(), text.size()));
  return out;
}

TEST(DialogText, EachProgramGetsTheTextInItsForm) {
  using F = TDialogTextForm;
  struct Row {
    F Form;
    std::string Text, Given;
  } rows[] = {
      {F::ZenityText, "This will install Big Demo. Do you wish to continue?",
       "This will install Big Demo. Do you wish to continue?"},
      // A long word gets places to break, counted in characters; a blank starts a run anew.
      {F::ZenityText, std::string(32, 'n'), std::string(32, 'n')},
      {F::ZenityText, std::string(35, 'n'), Broken("n", 35)},
      {F::ZenityText, std::string(40, 'n') + " " + std::string(33, 'm'), Broken("n", 40) + " " + Broken("m", 33)},
      {F::ZenityText, [] {
         std::string s;
         for (int i = 0; i < 34; ++i) s += "\xc3\xa9";
         return s;
       }(),
       Broken("\xc3\xa9", 34)},
      {F::ZenityText, "<b>A</b> &amp; \\n", "<b>A</b> &amp; \\n"},
      // Markup's own characters as entities, a backslash doubled, and the same breaks.
      {F::ZenityMarkup, "A&B <b>\"q\" 'x' \\n", "A&amp;B &lt;b&gt;&quot;q&quot; &apos;x&apos; \\\\n"},
      {F::ZenityMarkup, std::string(34, '&'), Broken("&amp;", 34)},
      // No tag, no entity, no "\n" line break for kdialog, and no breaks.
      {F::KdialogText, "This will install <b>Office 365</b> (verified by your administrator)<!--",
       "This will install <" + Joiner + "b>Office 365<" + Joiner + "/b> (verified by your administrator)<" + Joiner + "!--"},
      {F::KdialogText, "a &lt; b <img src=x>", "a &" + Joiner + "lt; b <" + Joiner + "img src=x>"},
      {F::KdialogText, "C:\\new", "C:\\" + Joiner + "new"},
      {F::KdialogText, std::string(40, 'n'), std::string(40, 'n')},
  };
  for (const Row& r : rows) EXPECT_EQ(InForm(r.Form, r.Text), r.Given) << r.Text;
  // Room ends before a character whose form does not fit.
  EXPECT_EQ(InForm(F::KdialogText, "ab<c", 5), "ab");
  EXPECT_EQ(InForm(F::ZenityMarkup, "a<", 4), "a");
  EXPECT_EQ(InForm(F::ZenityMarkup, "a<", 5), "a&lt;");
}

#ifdef LOADER_UNICODE_DATA
// The steering characters are the general categories Cc, Cf, Zl and Zp of the Unicode data,
// every one of them and nothing else.
TEST(Steering, IsTheUnicodeDatasControlsFormatCharactersAndSeparators) {
  std::ifstream data(LOADER_UNICODE_DATA);
  ASSERT_TRUE(data) << LOADER_UNICODE_DATA;
  std::vector<bool> steers(0x110000, false);
  std::string line;
  uint32_t first = 0;
  size_t listed = 0;
  while (std::getline(data, line)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
    ASSERT_GE(fields.size(), 3u) << line;
    const uint32_t cp = static_cast<uint32_t>(std::stoul(fields[0], nullptr, 16));
    const std::string& name = fields[1];
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0) {
      first = cp;
      continue;
    }
    const bool last = name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0;
    const std::string& category = fields[2];
    const bool steering = category == "Cc" || category == "Cf" || category == "Zl" || category == "Zp";
    for (uint32_t c = last ? first : cp; c <= cp; ++c) steers[c] = steering;
    ++listed;
  }
  ASSERT_GT(listed, 30000u);
  size_t wrong = 0;
  for (uint32_t cp = 0; cp < steers.size(); ++cp) {
    if (SteersText(cp) != steers[cp] && ++wrong <= 10)
      ADD_FAILURE() << "U+" << std::hex << cp << (steers[cp] ? " steers" : " does not steer");
  }
  EXPECT_EQ(wrong, 0u) << "run runtime/text/make_steering_ranges.sh";
}
#endif

}  // namespace
