// The POSIX host's parameters: the elements of its argument vector, each one whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "loader/cmdline.h"
#include "runtime/short_string.h"

namespace {

// The loader's parameters as the command-line routines see them on the POSIX host started with
// args, and whether they find the switch.
struct TSeen {
  std::vector<std::string> Params;
  bool SwitchSP;
  // What the host hands over: each element as a text of its own, whole.
  std::vector<std::string> Given;
  std::string CmdTail;
};

TSeen SeenWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char name[] = "loader";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TPosixHost host(static_cast<int>(args.size() + 1), argv.data());
  THostScope scope(host);
  TSeen seen;
  for (int16_t i = 1; i <= ParamCount(); ++i) seen.Params.emplace_back(ParamStr(i).view());
  EXPECT_TRUE(ParamStr(static_cast<int16_t>(ParamCount() + 1)).empty());
  seen.SwitchSP = SwitchPresent("SP-");
  for (int i = 0; i < host.ParamTextCount(); ++i) {
    const TParamText given = host.ParamText(i);
    EXPECT_EQ(given.Form, TParamForm::Whole);
    seen.Given.emplace_back(given.Text);
  }
  seen.CmdTail = std::string(GetCmdTail().view());
  return seen;
}

}  // namespace

TEST(PosixParameters, EachElementIsOneParameterAsItStands) {
  struct Row {
    std::vector<std::string> Args;
    bool SwitchSP;
  } rows[] = {
      {{}, false},
      {{"/SP-"}, true},
      {{"/sp-"}, true},
      {{"x", "/sP-"}, true},
      // Quotes are characters of the element; a blank inside one never makes two.
      {{"\"/SP-\""}, false},
      {{"/S\"P\"-"}, false},
      {{"/NAME=x\" \"/SP-"}, false},
      {{"/NAME=a\" \"/DIR=/etc"}, false},
      {{"a b", "c\td", "\r\n"}, false},
      // Nothing is lost: empty elements count.
      {{"a", "", "b"}, false},
      {{"", ""}, false},
      {{"-SP-", "/SP", "//SP-", " /SP-", "/SP- "}, false},
      {{"\xE4\xF6", "/\xC4"}, false},
  };
  for (const Row& r : rows) {
    TSeen seen = SeenWith(r.Args);
    EXPECT_EQ(seen.Params, r.Args);
    EXPECT_EQ(seen.SwitchSP, r.SwitchSP) << (r.Args.empty() ? "" : r.Args.back());
  }
}

TEST(PosixParameters, AnElementIsComparedWholeAndHandedOverWhole) {
  // A parameter is cut at 255 characters; the switch is never found in a cut one.
  std::string longOne = std::string(300, 'a');
  TSeen seen = SeenWith({longOne, "/SP-"});
  EXPECT_EQ(seen.Params, (std::vector<std::string>{std::string(255, 'a'), "/SP-"}));
  EXPECT_TRUE(seen.SwitchSP);
  // The host hands each element over as it stands, and has no command tail.
  EXPECT_EQ(seen.Given, (std::vector<std::string>{longOne, "/SP-"}));
  EXPECT_EQ(seen.CmdTail, "");
  EXPECT_EQ(SeenWith({"a b", "", "c"}).Given, (std::vector<std::string>{"a b", "", "c"}));
}
