// The real loader.exe with real distribution files whose setup program records what it was
// given: the exact command line, the prompt, damaged payloads, exit codes, and the temporary
// folder gone afterwards.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "loader/exit_code.h"
#include "payload/format.h"
#include "tests/support/temp_dir.h"
#include "tests/win32/win32_test_support.h"
#include "writer/dist_writer.h"

namespace {

using writer::TBytes;

const std::string kLoader = BuildPath(LOADER_EXE);
const std::string kRecordSetup = BuildPath(RECORD_SETUP_EXE);

class LoaderEndToEnd : public ::testing::Test {
 protected:
  TTempDir dir;
  // The loader's temporary folder, and the file the setup program records into.
  std::string Temp = dir.File("temp");
  std::string Record = dir.File("record.txt");
  TScopedEnv tmp{"TMP", Temp}, temp{"TEMP", Temp}, record{"LOADER_TEST_RECORD", Record};
  TScopedEnv exitCode{"LOADER_TEST_EXIT", std::nullopt}, sleep{"LOADER_TEST_SLEEP", std::nullopt};

  void SetUp() override { ASSERT_TRUE(std::filesystem::create_directory(Temp)); }

  static writer::TDistPlan Plan(bool disablePrompt = false) {
    return writer::SimpleDistribution(writer::ReadFileBytes(kLoader), writer::ReadFileBytes(kRecordSetup),
                                      "Test Application", disablePrompt);
  }

  static TOffsetTable Write(const std::string& path, const writer::TDistPlan& plan) {
    TOffsetTable layout{};
    writer::WriteFileBytes(path, writer::BuildDistribution(plan, &layout));
    return layout;
  }

  // Starts the distribution file with its path quoted as the program's name, then rawTail.
  static uint32_t Start(const std::string& dist, const std::string& rawTail) {
    return RunProgram(dist, "\"" + dist + "\"" + rawTail).value_or(9999);
  }

  // The setup program ran once, from a file named INS... in a folder of its own in Temp, with
  // exactly this command line, whole; and that folder is gone now.
  void ExpectRanWith(const std::string& dist, const TOffsetTable& l, const std::string& tail) {
    std::vector<std::string> lines = FileLines(Record);
    ASSERT_EQ(lines.size(), 4u) << "the setup program ran once";
    const std::string& self = lines[0];
    EXPECT_EQ(ParentOf(ParentOf(self)), Temp) << self;
    std::string name = self.substr(self.find_last_of('\\') + 1);
    EXPECT_EQ(name.rfind("INS", 0), 0u) << self;
    std::string expected = QuotedIfNeeded(self) + " /SL " + QuotedIfNeeded(dist) + " " +
                           std::to_string(static_cast<int32_t>(l.Offset0)) + " " +
                           std::to_string(static_cast<int32_t>(l.Offset1)) + " " + tail;
    // As the system holds it; a setup program without a UTF-8 manifest reads a character
    // outside its ANSI code page as '?' in the narrow command line only.
    EXPECT_EQ(lines[3], expected);
    EXPECT_LE(expected.size(), 255u);
    bool ascii = std::all_of(expected.begin(), expected.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
      EXPECT_EQ(lines[1], lines[3]);
    }
    EXPECT_EQ(lines[2], "exists");
    EXPECT_TRUE(FolderEntries(Temp).empty()) << "left behind: " << FolderEntries(Temp)[0];
  }

  // With a display a message box waits for a user; the test presets run without one.
  static bool BoxesWait() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
  }

  void ExpectNothingRanNorLeft() {
    EXPECT_FALSE(PathExists(Record)) << "the setup program ran";
    EXPECT_TRUE(FolderEntries(Temp).empty()) << "left behind: " << FolderEntries(Temp)[0];
  }
};

TEST_F(LoaderEndToEnd, TheCommandTailReachesTheSetupProgramUnchanged) {
  std::string dist = dir.File("setup.exe");
  TOffsetTable layout = Write(dist, Plan());
  struct Row {
    std::string commandLine;  // the loader's whole command line
    std::string tail;         // what the setup program is handed behind the offsets
  } rows[] = {
      {"\"" + dist + "\"   /SP-  \"a b\"  ", "/SP-  \"a b\"  "},
      {"\"" + dist + "\"\t/sp-\t", "/sp-\t"},
      {"\"" + dist + "\" \"/Sp-\"", "\"/Sp-\""},
      {dist + " x /SP-", "x /SP-"},
      // The program's name may be quoted in part; the quotes end nothing.
      {"\"" + dir.Path() + "\"\\setup.exe /SP- y", "/SP- y"},
      // Blanks in front of a tail are no parameters, however many: they push none out of it.
      {"\"" + dist + "\"" + std::string(300, ' ') + "/SP- x", "/SP- x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.commandLine);
    std::filesystem::remove(Record);
    EXPECT_EQ(RunProgram(dist, r.commandLine), 0u);
    ExpectRanWith(dist, layout, r.tail);
  }
}

TEST_F(LoaderEndToEnd, PathsHoldingBlanksAreQuoted) {
  std::string folder = dir.File("dist folder");
  std::string blankTemp = dir.File("temp folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_TRUE(std::filesystem::create_directory(blankTemp));
  TScopedEnv tmpBlank("TMP", blankTemp), tempBlank("TEMP", blankTemp);
  std::string dist = folder + "\\my setup.exe";
  TOffsetTable layout = Write(dist, Plan(true));
  EXPECT_EQ(Start(dist, " /x"), 0u);
  Temp = blankTemp;
  ExpectRanWith(dist, layout, "/x");
}

// loader.exe's manifest makes UTF-8 its code page: its own path, the temporary folder and the
// setup program's command line keep characters outside the ANSI code page.
TEST_F(LoaderEndToEnd, PathsOutsideTheAnsiCodePageArePassedOnExactly) {
  ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the test program's manifest";
  std::string folder = dir.File("Установка 安装程序");
  std::string unicodeTemp = dir.File("Временные файлы 临时");
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(unicodeTemp.c_str(), nullptr));
  TScopedEnv tmpHere("TMP", unicodeTemp), tempHere("TEMP", unicodeTemp);
  std::string dist = folder + "\\Программа.exe";
  TOffsetTable layout = Write(dist, Plan());
  EXPECT_EQ(Start(dist, " /SP- Параметр"), 0u);
  Temp = unicodeTemp;
  ExpectRanWith(dist, layout, "/SP- Параметр");
}

TEST_F(LoaderEndToEnd, WithTheBitSetThereIsNoPromptAndAnEmptyTailEndsInABlank) {
  std::string dist = dir.File("setup.exe");
  TOffsetTable layout = Write(dist, Plan(true));
  EXPECT_EQ(Start(dist, ""), 0u);
  ExpectRanWith(dist, layout, "");
}

// Asked nothing and declined nothing: not the 0 of a No.
TEST_F(LoaderEndToEnd, APromptThatCannotBeShownEndsWithACodeOfItsOwn) {
  if (BoxesWait()) GTEST_SKIP() << "the prompt would wait for a user";
  std::string dist = dir.File("setup.exe");
  Write(dist, Plan());
  EXPECT_EQ(Start(dist, " x"), static_cast<uint32_t>(ExitNotAsked));
  ExpectNothingRanNorLeft();
}

TEST_F(LoaderEndToEnd, TheSetupProgramsExitCodeIsPassedOnOnceItHasEnded) {
  std::string dist = dir.File("setup.exe");
  TOffsetTable layout = Write(dist, Plan());
  // The setup program takes a while: its record exists when the loader returns, so the loader
  // waited for it.
  TScopedEnv slow("LOADER_TEST_SLEEP", "300");
  for (uint32_t code : {0u, 7u, 255u, 256u, 0xC0000005u}) {
    SCOPED_TRACE(code);
    std::filesystem::remove(Record);
    TScopedEnv exitWith("LOADER_TEST_EXIT", std::to_string(code));
    EXPECT_EQ(Start(dist, " /SP-"), code);
    ExpectRanWith(dist, layout, "/SP-");
  }
}

TEST_F(LoaderEndToEnd, AFailureShowsTheErrorBoxAndLeavesNothing) {
  if (BoxesWait()) GTEST_SKIP() << "the error box would wait for a user";
  TBytes loader = writer::ReadFileBytes(kLoader);
  TBytes program = writer::ReadFileBytes(kRecordSetup);
  struct Row {
    const char* what;
    std::function<TBytes()> file;
  } rows[] = {
      {"no payload", [&] { return loader; }},
      {"a damaged setup program stream",
       [&] {
         writer::TDistPlan plan = Plan();
         TBytes stream = writer::ZlibCompress(program);
         stream[stream.size() / 2] ^= 0x55;
         plan.SetupStream = stream;
         return writer::BuildDistribution(plan);
       }},
      {"a wrong AdlerEXE",
       [&] {
         writer::TDistPlan plan = Plan();
         plan.AdlerEXE = writer::Adler32(program) ^ 1;
         return writer::BuildDistribution(plan);
       }},
      {"a wrong TotalSize",
       [&] {
         writer::TDistPlan plan = Plan();
         plan.TotalSize = static_cast<uint32_t>(writer::BuildDistribution(plan).size() + 1);
         return writer::BuildDistribution(plan);
       }},
      {"a setup program that is no program",
       [&] {
         writer::TDistPlan plan = Plan();
         plan.SetupProgram = TBytes(5000, 'x');
         return writer::BuildDistribution(plan);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string dist = dir.File("damaged.exe");
    writer::WriteFileBytes(dist, r.file());
    EXPECT_EQ(Start(dist, " /SP-"), 1u);
    ExpectNothingRanNorLeft();
  }
}

// The own path and the parameters reach the setup program whole or not at all: a path of 256
// characters is an error, and so is a command line that would not hold the temporary file's
// path, this file's path, both positions and the tail whole in 255 characters.
TEST_F(LoaderEndToEnd, AnOwnPathIsPassedOnWholeOrNotAtAll) {
  if (BoxesWait()) GTEST_SKIP() << "the error box would wait for a user";
  std::string folder = dir.File(std::string(100, 'd'));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  for (size_t length : {150u, 255u, 256u}) {
    SCOPED_TRACE(length);
    std::filesystem::remove(Record);
    std::string dist = folder + "\\";
    ASSERT_LT(dist.size() + 5, length);
    dist += std::string(length - dist.size() - 4, 's') + ".exe";
    TOffsetTable layout = Write(dist, Plan());
    if (length == 150) {
      EXPECT_EQ(Start(dist, " /SP- x"), 0u);
      ExpectRanWith(dist, layout, "/SP- x");
      // A tail that would not fit whole is not cut: nothing runs.
      std::filesystem::remove(Record);
      EXPECT_EQ(Start(dist, " /SP- " + std::string(100, 't')), 1u);
      ExpectNothingRanNorLeft();
    } else {
      EXPECT_EQ(Start(dist, " /SP-"), 1u);
      ExpectNothingRanNorLeft();
    }
  }
}

TEST_F(LoaderEndToEnd, AMissingTemporaryFolderIsAnError) {
  if (BoxesWait()) GTEST_SKIP() << "the error box would wait for a user";
  TScopedEnv tmpMissing("TMP", dir.File("missing")), tempMissing("TEMP", dir.File("missing"));
  std::string dist = dir.File("setup.exe");
  Write(dist, Plan());
  EXPECT_EQ(Start(dist, " /SP-"), 1u);
  ExpectNothingRanNorLeft();
  EXPECT_FALSE(PathExists(dir.File("missing")));
}

}  // namespace
