#include <gtest/gtest.h>

#include <string>

#include "host/exceptions.h"
#include "host/fake/fake_host.h"
#include "host/launch.h"

namespace {

TShortString S(const std::string& s) { return TShortString(std::string_view(s)); }

const char* const CannotExecute = "Unable to execute file in the temporary directory. Setup aborted";

std::string Params(const std::string& exePath, uint32_t offset0, uint32_t offset1, const std::string& tail) {
  return std::string(BuildSetupParams(S(exePath), offset0, offset1, S(tail)).view());
}

// The started command lines, in order.
std::vector<std::string> Starts(const TFakeHost& host) {
  std::vector<std::string> starts;
  for (const std::string& c : host.Calls)
    if (c.rfind("start ", 0) == 0) starts.push_back(c.substr(6));
  return starts;
}

}  // namespace

TEST(BuildSetupParams, FillsTheTemplate) {
  struct Row {
    std::string ExePath;
    uint32_t Offset0, Offset1;
    std::string Tail, Expected;
  } rows[] = {
      {"C:\\DIST\\LOADER.EXE", 309667, 40372, "/SP-", "/SL C:\\DIST\\LOADER.EXE 309667 40372 /SP-"},
      // An empty tail leaves the blank after the second number.
      {"/dist/setup.exe", 1, 2, "", "/SL /dist/setup.exe 1 2 "},
      // The tail is passed on as it stands: quotes, double and trailing blanks, the switch.
      {"/d/s", 0, 0, "/SP-  \"a b\"  ", "/SL /d/s 0 0 /SP-  \"a b\"  "},
      // Signed decimal: the top bit gives a minus sign.
      {"/d/s", 0x80000000u, 0xFFFFFFFFu, "x", "/SL /d/s -2147483648 -1 x"},
      // A path with a delimiter byte in it is quoted; one without is written as it is.
      {"/dist dir/setup.exe", 7, 8, "", "/SL \"/dist dir/setup.exe\" 7 8 "},
      {"/dist\tdir/s", 7, 8, "", "/SL \"/dist\tdir/s\" 7 8 "},
      {"/dist\"dir/s", 7, 8, "", "/SL /dist\"dir/s 7 8 "},
  };
  for (const Row& r : rows) EXPECT_EQ(Params(r.ExePath, r.Offset0, r.Offset1, r.Tail), r.Expected) << r.ExePath;
}

TEST(BuildSetupParams, CutsAt255InTheTail) {
  std::string tail(300, 't');
  std::string params = Params("/d/s", 12, 34, tail);
  std::string head = "/SL /d/s 12 34 ";
  EXPECT_EQ(params, head + tail.substr(0, 255 - head.size()));
}

TEST(RunAndWait, StartsTheFileWithItsParametersAndPassesTheExitCodeOn) {
  struct Row {
    std::string FileName, Params, CommandLine;
  } rows[] = {
      {"C:\\TEMP\\X.TMP", "/SL C:\\DIST\\LOADER.EXE 309667 40372 /SP-",
       "C:\\TEMP\\X.TMP /SL C:\\DIST\\LOADER.EXE 309667 40372 /SP-"},
      {"/tmp/INSa/INS0001.tmp", "/SL /d/s 1 2 ", "/tmp/INSa/INS0001.tmp /SL /d/s 1 2 "},
      {"/tmp/my temp/INS0001.tmp", "/SL x 1 2 ", "\"/tmp/my temp/INS0001.tmp\" /SL x 1 2 "},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    host.ExitCode = 42;
    THostScope scope(host);
    EXPECT_EQ(RunAndWait(S(r.FileName), S(r.Params)), 42);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"start " + r.CommandLine, "wait"}));
  }
}

TEST(RunAndWait, CommandLineIsCutAt255) {
  TFakeHost host;
  THostScope scope(host);
  std::string file = "/tmp/INSa/INS0001.tmp";
  RunAndWait(S(file), S(std::string(300, 'p')));
  ASSERT_EQ(Starts(host).size(), 1u);
  EXPECT_EQ(Starts(host)[0], file + " " + std::string(255 - file.size() - 1, 'p'));
}

TEST(RunAndWait, ReportsAProgramThatDidNotStart) {
  for (TInstance result : {TInstance{0}, TInstance{2}, TInstance{11}, TInstance{31}}) {
    TFakeHost host;
    host.StartResult = result;
    THostScope scope(host);
    try {
      RunAndWait("/tmp/INSa/INS0001.tmp", "/SL x 1 2 ");
      ADD_FAILURE() << "no exception for " << result;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.Message().view()), CannotExecute);
    }
    // Nothing was started, so nothing is waited for.
    EXPECT_EQ(host.Calls.back().rfind("start ", 0), 0u) << result;
  }
  TFakeHost host;
  host.StartResult = FirstValidInstance;
  THostScope scope(host);
  EXPECT_EQ(RunAndWait("/tmp/INSa/INS0001.tmp", ""), 0);
  EXPECT_EQ(host.Calls.back(), "wait");
}

TEST(RunAndWait, StartsNothingWhenTheLineCannotCarryTheNameWhole) {
  const std::string names[] = {
      "/tmp/a\"b/INS0001.tmp",           // the scan would drop the quote
      "/tmp/" + std::string(236, 'd') + " x/INS0001.tmp",  // 255 long: quoted, it loses its end
  };
  for (const std::string& name : names) {
    TFakeHost host;
    THostScope scope(host);
    EXPECT_THROW(RunAndWait(S(name), "/SL x 1 2 "), Exception) << name;
    EXPECT_TRUE(host.Calls.empty()) << name;
  }
}
