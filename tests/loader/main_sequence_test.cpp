// The main sequence against the scripted host: validation order, every message, the full-stop
// rule, and the order of the clean-up work on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "loader/abort.h"
#include "loader/exit_code.h"
#include "loader/main_sequence.h"
#include "payload/format.h"
#include "runtime/short_string.h"
#include "writer/dist_writer.h"

namespace {

using writer::TBytes;

const char kCorrupted[] = "The setup files are corrupted. Please obtain a new copy of the program.";
const std::string kExe = "/dist/setup.exe";
// A full disk, in the words that name the temporary file's folder.
const std::string DiskFullIn = "Unable to write the temporary file in /tmp/run: Disk full. Setup aborted";
const std::string kTemp = "/tmp/run/INS0001.tmp";

TBytes Stub() { return TBytes(1000, 0xCC); }
TBytes SetupProgram() {
  TBytes p;
  for (int i = 0; i < 70000; ++i) p.push_back(static_cast<uint8_t>((i * 7) ^ (i >> 5)));
  return p;
}

class MainSequence : public ::testing::Test {
 protected:
  TFakeHost host;
  THostScope scope{host};
  writer::TDistPlan plan = writer::SimpleDistribution(Stub(), SetupProgram(), "Demo App");
  TOffsetTable layout{};

  void Install(const TBytes& file) { host.Files[kExe] = file; }
  void Install() { Install(writer::BuildDistribution(plan, &layout)); }

  std::vector<std::string> Boxes() const { return host.Boxes(); }
  std::string ErrorBox(const std::string& text) const { return "Error|" + text; }
};

TEST_F(MainSequence, CompletedRunExtractsStartsWaitsAndDeletesInOrder) {
  Install();
  host.Answers = {TAnswer::Yes};
  host.ExitCode = 7;
  TBytes extracted;
  host.OnStart = [&](const std::string&) { extracted = host.Files.at(kTemp); };

  EXPECT_EQ(RunMainSequence(), 7);  // the setup program's own exit code is passed on
  EXPECT_EQ(extracted, SetupProgram());
  const std::string start = "start " + kTemp + " /SL " + kExe + " " + std::to_string(layout.Offset0) + " " +
                            std::to_string(layout.Offset1) + " ";
  std::vector<std::string> expected = {
      // One open of the distribution file serves the validation, the prompt and the extraction.
      "open-read " + kExe,
      "box Setup|This will install Demo App. Do you wish to continue?",
      "temp " + kTemp,
      "open-write " + kTemp,
      "close " + kTemp,
      // Its reader stays open for the setup program, which inherits it, until that has ended.
      "hand-over " + kExe + " SETUP_LOADER_FILE_HANDLE",
      start,
      "wait",
      "close " + kExe,
      "delete " + kTemp,
  };
  EXPECT_EQ(host.Calls, expected);
  EXPECT_TRUE(host.HandedOverOpenAtStart);
  EXPECT_TRUE(host.HandedOverOpenAtWait);
  EXPECT_EQ(host.Files.count(kTemp), 0u);
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST_F(MainSequence, AnythingButYesEndsWithNoTemporaryFile) {
  const std::string notAsked =
      "box Error|The question could not be asked, and nothing was installed. Start the setup with /SP- to install "
      "without asking.";
  // (Which of a platform's own answers are No is the host's to say: AnswerOfMessageBox on Win32.)
  struct Row {
    TAnswer answer;
    int exitCode;
    bool saysNotAsked;
  } rows[] = {{TAnswer::No, ExitDeclined, false}, {TAnswer::NotAsked, ExitNotAsked, true}};
  for (const Row& r : rows) {
    host.Calls.clear();
    Install();
    host.Answers = {r.answer};
    EXPECT_EQ(RunMainSequence(), r.exitCode) << static_cast<int>(r.answer);
    std::vector<std::string> expected = {"open-read " + kExe,
                                         "box Setup|This will install Demo App. Do you wish to continue?",
                                         "close " + kExe};
    // A box that could not be shown is no No: the run says so once the payload is closed.
    if (r.saysNotAsked) expected.push_back(notAsked);
    EXPECT_EQ(host.Calls, expected) << static_cast<int>(r.answer);
  }
}

TEST_F(MainSequence, PromptIsSuppressedByTheBitFirstThenBySwitch) {
  struct Row {
    bool bit;
    std::string tail;
    bool prompted;
  } rows[] = {
      {false, "", true},        {false, "/SP-", false},   {false, "x /sp-", false}, {false, "-SP-", true},
      {true, "", false},        {true, "/SP", false},     {false, "/SP", true},
  };
  for (const Row& r : rows) {
    host.Calls.clear();
    plan = writer::SimpleDistribution(Stub(), SetupProgram(), "Demo App", r.bit);
    Install();
    host.Tail = r.tail;
    host.Answers = {TAnswer::Yes};
    EXPECT_EQ(RunMainSequence(), 0) << r.tail;
    EXPECT_EQ(Boxes().size(), r.prompted ? 1u : 0u) << "bit " << r.bit << " tail " << r.tail;
  }
}

// Where the parameters are elements, each is compared whole: quotes in one are characters of it,
// and a blank inside one never makes two.
TEST_F(MainSequence, AsElementsOnlyAWholeSwitchSuppressesThePrompt) {
  struct Row {
    std::vector<std::string> args;
    bool prompted;
  } rows[] = {
      {{"/SP-"}, false},          {{"/sp-"}, false},         {{"x", "", "/Sp-"}, false},
      {{"\"/SP-\""}, true},       {{"/S\"P\"-"}, true},      {{"/NAME=x\" \"/SP-"}, true},
      {{"/NAME=x /SP-"}, true},   {{"-SP-"}, true},          {{" /SP-"}, true},
      {{}, true},                 {{""}, true},
  };
  for (const Row& r : rows) {
    std::string shown = r.args.empty() ? "(none)" : r.args.back();
    host.Calls.clear();
    Install();
    host.Args = r.args;
    host.Answers = {TAnswer::Yes};
    EXPECT_EQ(RunMainSequence(), 0) << shown;
    EXPECT_EQ(Boxes().size(), r.prompted ? 1u : 0u) << shown;
    // And the setup program gets them as they are.
    ASSERT_FALSE(host.Started.empty()) << shown;
    std::vector<std::string> passed(host.Started.back().begin() + 5, host.Started.back().end());
    EXPECT_EQ(passed, r.args) << shown;
    host.Started.clear();
  }
}

TEST_F(MainSequence, PromptTextIsCutAt255) {
  std::string name(300, 'N');
  plan = writer::SimpleDistribution(Stub(), SetupProgram(), name);
  Install();
  host.Answers = {TAnswer::No};
  EXPECT_EQ(RunMainSequence(), ExitDeclined);
  ASSERT_EQ(Boxes().size(), 1u);
  std::string text = Boxes()[0].substr(std::string("Setup|").size());
  EXPECT_EQ(text, ("This will install " + name).substr(0, 255));
}

// Damage that the loader reads, each shown as the corrupted-files text alone, in the order the
// validation meets it.
TEST_F(MainSequence, DamageIsReportedAsCorruptedInValidationOrder) {
  struct Row {
    const char* what;
    std::function<void(writer::TDistPlan&)> damage;
    bool tempFileMade;
    int totalSizeDelta = 0;  // TotalSize off the real size by this much
  } rows[] = {
      {"no payload at all", [](writer::TDistPlan& s) { s = writer::TDistPlan{}; s.Stub = Stub(); s.TableID = TBytes(12, 'x'); }, false},
      {"identifier differs in the case of one letter",
       [](writer::TDistPlan& s) {
         s.TableID = TBytes{'m', 'k', 'z', 'W', 'b', 'G', '0', '2', 0x87, 'e', 'V', 'x'};
       },
       false},
      {"one byte behind the table", [](writer::TDistPlan& s) { s.Trailer = {0}; }, false},
      {"TotalSize one too large", [](writer::TDistPlan&) {}, false, +1},
      {"TotalSize one too small", [](writer::TDistPlan&) {}, false, -1},
      {"TotalSize off by 2^16", [](writer::TDistPlan&) {}, false, 65536},
      {"wrong SetupDataID", [](writer::TDistPlan& s) { s.SetupDataID = TBytes{'q', '1', '1', '1', '-', '1', '6', 0x1B}; }, false},
      {"damaged header block checksum",
       [](writer::TDistPlan& s) {
         writer::TBlockPlan b;
         b.Content = writer::EncodeSetupHeader(writer::THeaderPlan{});
         b.HeaderAdler = 12345;
         s.Blocks = {writer::EncodeDataBlock(b)};
       },
       false},
      {"a header block whose stream ends beyond its CompressedSize",
       [](writer::TDistPlan& s) {
         writer::TBlockPlan b;
         b.Content = writer::EncodeSetupHeader(writer::THeaderPlan{});
         b.CompressedSize = static_cast<uint32_t>(writer::ZlibCompress(b.Content).size() - 2);
         s.Blocks = {writer::EncodeDataBlock(b)};
       },
       false},
      {"a header block that asks for a preset dictionary",
       [](writer::TDistPlan& s) {
         writer::TBlockPlan b;
         b.Content = writer::EncodeSetupHeader(writer::THeaderPlan{});
         b.Stream = writer::ZlibCompress(b.Content, 9, "dictionary");
         s.Blocks = {writer::EncodeDataBlock(b)};
       },
       false},
      // Positions and sizes of the table that lead beyond the end of the file.
      {"Offset0 within 8 bytes of the end",
       [](writer::TDistPlan& s) { s.Offset0 = static_cast<uint32_t>(writer::BuildDistribution(s).size() - 4); }, false},
      {"Offset0 far beyond the end", [](writer::TDistPlan& s) { s.Offset0 = 0xFFFFFF00u; }, false},
      {"OffsetEXE beyond the end", [](writer::TDistPlan& s) { s.OffsetEXE = 0x7FFFFFFFu; }, false},
      {"CompressedSizeEXE beyond the end", [](writer::TDistPlan& s) { s.CompressedSizeEXE = 0xFFFFFFF0u; }, false},
      {"setup program longer than UncompressedSizeEXE", [](writer::TDistPlan& s) { s.UncompressedSizeEXE = 69999; }, true},
      // The table's size is the program's, to the byte, as distpack inspect holds it.
      {"setup program shorter than UncompressedSizeEXE", [](writer::TDistPlan& s) { s.UncompressedSizeEXE = 70001; }, true},
      {"UncompressedSizeEXE 0xFFFFFFFF", [](writer::TDistPlan& s) { s.UncompressedSizeEXE = 0xFFFFFFFFu; }, true},
      {"the setup program's stream ends beyond CompressedSizeEXE",
       [](writer::TDistPlan& s) {
         s.CompressedSizeEXE = static_cast<uint32_t>(writer::ZlibCompress(SetupProgram()).size() - 10);
       },
       true},
      {"the setup program's stream asks for a preset dictionary",
       [](writer::TDistPlan& s) { s.SetupStream = writer::ZlibCompress(SetupProgram(), 9, "dictionary"); }, true},
      {"setup program Adler-32 mismatch", [](writer::TDistPlan& s) { s.AdlerEXE = 1; }, true},
      {"setup program stream damaged",
       [](writer::TDistPlan& s) {
         TBytes stream = writer::ZlibCompress(SetupProgram());
         stream[0] ^= 0xFF;  // the zlib header
         s.SetupStream = stream;
       },
       true},
  };
  for (const Row& r : rows) {
    host.Calls.clear();
    plan = writer::SimpleDistribution(Stub(), SetupProgram(), "Demo App", true);
    r.damage(plan);
    TBytes file = writer::BuildDistribution(plan);
    if (r.totalSizeDelta != 0) {
      plan.TotalSize = static_cast<uint32_t>(file.size() + r.totalSizeDelta);
      file = writer::BuildDistribution(plan);
    }
    Install(file);
    EXPECT_EQ(RunMainSequence(), ExitErrorBox) << r.what;
    EXPECT_EQ(Boxes(), std::vector<std::string>{ErrorBox(kCorrupted)}) << r.what;
    EXPECT_EQ(host.Files.count(kTemp), 0u) << r.what;
    bool tempMade = std::find(host.Calls.begin(), host.Calls.end(), "temp " + kTemp) != host.Calls.end();
    EXPECT_EQ(tempMade, r.tempFileMade) << r.what;
    EXPECT_EQ(host.OpenHandles(), 0) << r.what;
  }
}

// A file shorter than its offset table reads beyond its end before anything is checked: the
// file is damaged like any other, not a fault of the program.
TEST_F(MainSequence, AFileShorterThanTheTableIsCorrupted) {
  Install(TBytes(10, 'x'));
  EXPECT_EQ(RunMainSequence(), ExitErrorBox);
  EXPECT_EQ(Boxes(), std::vector<std::string>{ErrorBox(kCorrupted)});
}

TEST_F(MainSequence, RegionsInAnyOrderStillWorkAndFileDataIsNeverRead) {
  plan.Order = {writer::TRegion::SetupData, writer::TRegion::SetupProgram, writer::TRegion::FileData};
  plan.FileData = TBytes(500, 0xEE);  // never opened by the loader: any content will do
  Install();
  host.Tail = "/SP-";
  EXPECT_EQ(RunMainSequence(), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainSequence, ErrorsOfTheHostReachTheBoxWithTheirOwnText) {
  struct Row {
    const char* what;
    std::function<void(TFakeHost&)> setup;
    std::string box;
    bool tempDeleted;
  } rows[] = {
      {"payload missing", [](TFakeHost& h) { h.Files.clear(); },
       "Unable to read the setup file " + kExe + ": File not found. Setup aborted.", false},
      {"payload executable only", [](TFakeHost& h) { h.FailOn("open", 1, IoFault(TIoCode::AccessDenied)); },
       "Unable to read this setup file: it must be readable, not only executable. Setup aborted.", false},
      {"temporary file cannot be made", [](TFakeHost& h) { h.TempFails = true; },
       "Unable to create a temporary file. Setup aborted.", false},
      {"temporary folder refused", [](TFakeHost& h) {
         h.TempFails = true;
         h.TempFailure = {TTempFailureKind::FolderChangeable, "/tmp/x", false, {}};
       },
       "Unable to create a temporary file: another user could change the folder /tmp/x. Setup aborted.", false},
      // The reason takes at most 200 characters: a long path loses its front.
      {"temporary folder refused, at length", [](TFakeHost& h) {
         h.TempFails = true;
         h.TempFailure = {TTempFailureKind::FolderChangeable, TShortString(std::string(255, 'r')), true, {}};
       },
       "Unable to create a temporary file: another user could change the folder ..." + std::string(160, 'r') +
           ". Setup aborted.",
       false},
      {"out of processes", [](TFakeHost& h) { h.StartResult = TStartResult::NoResources; },
       "Unable to start the setup program: not enough memory, or too many programs running. Setup aborted.", true},
      {"setup program cannot be started", [](TFakeHost& h) { h.StartResult = TStartResult::CannotRun; },
       "Unable to execute file in the temporary directory /tmp/run. Setup aborted.", true},
      {"setup program is no program of this system", [](TFakeHost& h) { h.StartResult = TStartResult::NotAProgram; },
       "The setup program is not a program that this system can run (damaged, or made for another system or "
       "processor). Setup aborted.",
       true},
      {"disk full while extracting", [](TFakeHost& h) { h.DiskCapacity = 1000; }, DiskFullIn + ".", true},
      {"write error while extracting", [](TFakeHost& h) { h.FailOn("write", 1, IoFault(TIoCode::AccessDenied)); },
       "Unable to write the temporary file in /tmp/run: File access denied. Setup aborted.", true},
      {"closed-channel code", [](TFakeHost& h) { h.FailOn("read", 1, IoFault(TIoCode::NotOpen)); }, "Unable to read the setup file " + kExe + ": I/O error 103. Setup aborted.", false},
      {"out of memory for a buffer", [](TFakeHost& h) { h.FailBufferCalls = {1}; }, "Out of memory.", false},
      {"out of memory for zlib", [](TFakeHost& h) { h.FailZlibCalls = {1}; }, "Out of memory.", false},
      {"temporary file cannot be closed after extraction",
       [](TFakeHost& h) { h.FailOn("close", 1, IoFault(TIoCode::DiskFull)); }, DiskFullIn + ".", true},
      // With the host's write unit the last bytes wait in the sink: a full medium meets them at
      // its last write, before the file is closed, and starts nothing either.
      {"disk full at the last write of a sink", [](TFakeHost& h) {
         h.WriteUnit = 4096;
         h.DiskCapacity = 69632;
       },
       DiskFullIn + ".", true},
      {"the loader's own path cannot be had", [](TFakeHost& h) { h.OwnPathResult = TOwnPath::Unknown; },
       "Unable to find the path of this program.", false},
      {"the loader's own path is too long", [](TFakeHost& h) { h.OwnPathResult = TOwnPath::TooLong; },
       "The path of this program is longer than 255 characters.", false},
  };
  for (const Row& r : rows) {
    TFakeHost fresh;
    THostScope inner(fresh);
    fresh.Tail = "/SP-";
    fresh.Files[kExe] = writer::BuildDistribution(plan);
    r.setup(fresh);
    EXPECT_EQ(RunMainSequence(), ExitErrorBox) << r.what;
    EXPECT_EQ(fresh.Boxes(), std::vector<std::string>{ErrorBox(r.box)}) << r.what;
    bool deleted = std::find(fresh.Calls.begin(), fresh.Calls.end(), "delete " + kTemp) != fresh.Calls.end();
    EXPECT_EQ(deleted, r.tempDeleted) << r.what;
    // A full disk starts nothing, also when only the close of the temporary file found it.
    if (r.box == DiskFullIn + ".") {
      EXPECT_TRUE(std::none_of(fresh.Calls.begin(), fresh.Calls.end(),
                               [](const std::string& c) { return c.rfind("start ", 0) == 0; }))
          << r.what;
    }
    EXPECT_EQ(fresh.Files.count(kTemp), 0u) << r.what;
    EXPECT_EQ(fresh.OpenHandles(), 0) << r.what;
    EXPECT_EQ(fresh.LiveBufferBlocks, 0) << r.what;
    EXPECT_EQ(fresh.LiveZlibBlocks, 0) << r.what;
  }
}

// The distribution file stays open while the setup program runs (it inherits it); closing it
// afterwards is the second close of the run. Once the program has run, a failure to close a
// file that was only read shows nothing and the program's own exit code is passed on.
TEST_F(MainSequence, APayloadThatCannotBeClosedOnceTheProgramRanChangesNothing) {
  Install();
  host.Tail = "/SP-";
  host.ExitCode = 7;
  host.FailOn("close", 2, IoFault(TIoCode::AccessDenied));
  EXPECT_EQ(RunMainSequence(), 7);
  EXPECT_TRUE(host.Boxes().empty());
  EXPECT_TRUE(host.HandedOverOpenAtWait);
  EXPECT_EQ(host.Files.count(kTemp), 0u);
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST_F(MainSequence, CleanUpRunsInReverseOrderBeforeTheErrorBox) {
  plan.AdlerEXE = 1;
  Install();
  host.Tail = "/SP-";
  EXPECT_EQ(RunMainSequence(), ExitErrorBox);
  std::vector<std::string> tail(host.Calls.end() - 4, host.Calls.end());
  std::vector<std::string> expected = {"close " + kTemp, "delete " + kTemp, "close " + kExe,
                                       "box " + ErrorBox(kCorrupted)};
  EXPECT_EQ(tail, expected);
}

// The setup program learns the distribution file's path, both positions and every parameter
// whole, or is not started at all: nothing is cut at 255 characters.
TEST_F(MainSequence, NothingTheSetupProgramIsToldIsCut) {
  Install();
  const std::string offsets = std::to_string(layout.Offset0) + " " + std::to_string(layout.Offset1);
  const std::string exeCannot =
      "The path of this setup file cannot be passed on to the setup program (too long, or holding a quote). Setup "
      "aborted.";
  const std::string paramsCannot =
      "The parameters given to this setup cannot be passed on to the setup program whole (255 characters at most, "
      "with the path of this setup file). Setup aborted.";
  // temporary name, blank, "/SL ", path, blank, offsets, blank, tail: all of it must fit the 255.
  const size_t room = 255 - (kTemp.size() + 1 + 4 + 1 + offsets.size() + 1);
  const size_t tailRoom = room - kExe.size();
  struct Row {
    std::string path, tail, box;
  } rows[] = {
      {kExe, "/SP- " + std::string(tailRoom - 5, 't'), ""},
      {kExe, "/SP- " + std::string(tailRoom - 4, 't'), paramsCannot},
      // Without the last blank, the path takes the whole room.
      {"/" + std::string(room + 1, 'p'), "/SP-", exeCannot},
      {"/dist/a\"b/setup.exe", "/SP-", exeCannot},
  };
  for (const Row& r : rows) {
    TFakeHost fresh;
    THostScope inner(fresh);
    fresh.OwnPath = r.path;
    fresh.Files[r.path] = host.Files[kExe];
    fresh.Tail = r.tail;
    std::string started;
    fresh.OnStart = [&](const std::string& line) { started = line; };
    EXPECT_EQ(RunMainSequence(), r.box.empty() ? 0 : ExitErrorBox) << r.tail.size();
    EXPECT_EQ(fresh.Files.count(kTemp), 0u);
    if (r.box.empty()) {
      EXPECT_EQ(started, kTemp + " /SL " + r.path + " " + offsets + " " + fresh.Tail);
      EXPECT_EQ(started.size(), 255u);
      EXPECT_TRUE(fresh.Boxes().empty());
    } else {
      EXPECT_EQ(started, "") << r.path;
      EXPECT_EQ(fresh.Boxes(), std::vector<std::string>{ErrorBox(r.box)});
    }
  }
}

// A clean-up that fails while an earlier failure travels outward is dropped: the first failure,
// the one that explains what went wrong, is the one shown.
TEST_F(MainSequence, FailedCloseDuringAFailureKeepsTheFirstMessage) {
  plan.AdlerEXE = 1;
  Install();
  host.Tail = "/SP-";
  host.FailOn("close", 1, IoFault(TIoCode::AccessDenied));  // the temporary file writer
  EXPECT_EQ(RunMainSequence(), ExitErrorBox);
  EXPECT_EQ(Boxes(), std::vector<std::string>{ErrorBox(kCorrupted)});
  EXPECT_EQ(host.Files.count(kTemp), 0u);
  EXPECT_EQ(host.OpenHandles(), 0);
}

TEST(ShowErrorMessage, AppendsAFullStopOnlyAfterACharacterAboveIt) {
  struct Row {
    std::string msg, shown;
  } rows[] = {
      {"Disk full", "Disk full."},        {"Code -5", "Code -5."},   {"Done.", "Done."},
      {"Wow!", "Wow!"},                   {"(x)", "(x)"},           {"end ", "end "},
      {"a/", "a/."},                      {"\xE4", "\xE4."},         {"", ""},
      {"-", "-"},                         {std::string(255, 'x'), std::string(255, 'x') + "."},
  };
  for (const Row& r : rows) {
    TFakeHost host;
    THostScope scope(host);
    ShowErrorMessage(TShortString(r.msg));
    EXPECT_EQ(host.Boxes(), std::vector<std::string>{"Error|" + r.shown}) << r.msg;
  }
}

}  // namespace
