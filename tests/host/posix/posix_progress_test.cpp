// The POSIX host's progress display: which one is shown, the terminal's line and zenity's
// arguments as tables, and zenity's progress dialog on the real host, played by a stand-in
// (fake_dialog) found through a test PATH: what it is given, what it reads, and that a dialog
// that is gone or has stopped reading neither ends the loader nor holds it back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop/progress_view.h"
#include "host/posix/posix_host.h"
#include "tests/host/posix/dialog_stand_in.h"
#include "tests/support/posix/posix_test_support.h"

namespace {

TEST(ProgressViewChoice, ZenitysBoxesGetItsDialogElseATerminalGetsTheLine) {
  using P = TDialogProgram;
  using V = TProgressView;
  struct Row {
    P Boxes;
    bool Terminal;
    V View;
  } rows[] = {
      {P::Zenity, true, V::ZenityDialog},   {P::Zenity, false, V::ZenityDialog},
      {P::Kdialog, true, V::TerminalLine},  {P::Kdialog, false, V::None},
      {P::None, true, V::TerminalLine},     {P::None, false, V::None},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ChooseProgressView(r.Boxes, r.Terminal), r.View) << DialogProgramName(r.Boxes) << " " << r.Terminal;
}

std::string Line(const std::string& name, unsigned percent, unsigned columns) {
  char line[ProgressLineMax];
  return std::string(line, BuildProgressLine(name.c_str(), percent, columns, line));
}

TEST(ProgressLine, FitsTheTerminalWithTheNameShownAsInTheBoxes) {
  std::string e40;
  for (int i = 0; i < 40; ++i) e40 += "\xc3\xa9";
  struct Row {
    std::string Name;
    unsigned Percent, Columns;
    std::string Line;
  } rows[] = {
      {"Big Demo", 42, 80, "Setup: extracting Big Demo  42% [########------------]"},
      {"Big Demo", 0, 80, "Setup: extracting Big Demo   0% [--------------------]"},
      {"Big Demo", 100, 80, "Setup: extracting Big Demo 100% [####################]"},
      {"Big Demo", 7, 0, "Setup: extracting Big Demo   7% [#-------------------]"},  // width unknown: 80
      {"Big Demo", 150, 80, "Setup: extracting Big Demo 100% [####################]"},
      // Control bytes would steer the terminal.
      {"A\x1b[2J\rB\x7f", 50, 80, "Setup: extracting A?[2J?B?  50% [##########----------]"},
      // So would a character that changes direction or hides (a right-to-left mark, a
      // zero-width space).
      {"A\xe2\x80\x8f" "B\xe2\x80\x8b" "C", 50, 80, "Setup: extracting A?B?C  50% [##########----------]"},
      // Never in the last column; a long name is cut and marked.
      {std::string(100, 'n'), 42, 80,
       "Setup: extracting " + std::string(30, 'n') + "...  42% [########------------]"},
      {std::string(33, 'n'), 42, 80, "Setup: extracting " + std::string(33, 'n') + "  42% [########------------]"},
      {std::string(34, 'n'), 42, 80,
       "Setup: extracting " + std::string(30, 'n') + "...  42% [########------------]"},
      // Cut before a character, never inside it.
      {e40, 42, 80, "Setup: extracting " + e40.substr(0, 30) + "...  42% [########------------]"},
      {"x" + e40, 42, 80, "Setup: extracting x" + e40.substr(0, 28) + "...  42% [########------------]"},
      // Narrow: the bar goes first, then the name, then the end of the line.
      {"Big Demo", 42, 54, "Setup: extracting Big Demo  42%"},
      {"Big Demo", 42, 55, "Setup: extracting Big Demo  42% [########------------]"},
      {"Big Demo", 42, 30, "Setup: extracting Big...  42%"},
      {"Big Demo", 42, 20, "Setup: extracting  "},
      {"Big Demo", 42, 1, ""},
      // Wide: as long as the name is, and no longer than the buffer.
      {std::string(255, 'n'), 42, 1000, "Setup: extracting " + std::string(255, 'n') + "  42% [########------------]"},
      {std::string(400, 'n'), 42, 1000,
       "Setup: extracting " + std::string(ProgressLineMax - 18 - 28 - 3, 'n') + "...  42% [########------------]"},
  };
  for (const Row& r : rows) {
    std::string line = Line(r.Name, r.Percent, r.Columns);
    EXPECT_EQ(line, r.Line) << r.Name << " at " << r.Columns;
    EXPECT_LT(line.size(), r.Columns == 0 ? 80u : r.Columns);
  }
}

std::vector<std::string> Items(const TProgressDialogArgs& args) {
  std::vector<std::string> items;
  for (const char* const* p = args.Items; *p != nullptr; ++p) items.push_back(*p);
  return items;
}

TEST(ProgressDialogArgs, ZenityShowsTheNameAsTextAndReadsPercentagesAsLines) {
  struct Row {
    std::string Name;
    std::string Text;
  } rows[] = {
      {"Big Demo", "Big Demo"},
      // zenity reads markup and undoes backslash escapes in its text.
      {"A&B <b>\"q\" 'x' \\n", "A&amp;B &lt;b&gt;&quot;q&quot; &apos;x&apos; \\\\n"},
      {"Caf\xc3\xa9 \x1b[2J\n", "Caf\xc3\xa9 ?[2J?"},
      {"Caf\xe9", "Caf?"},
      {"A\xe2\x80\xae" "B\xd8\x9c" "C\xe2\x80\xa9", "A?B?C?"},
      // Cut at 256 bytes; a word longer than 32 characters can break (U+200B) where it must.
      {std::string(300, '&'), [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += (i >= 32 ? "\xe2\x80\x8b" : "") + std::string("&amp;");
         return s;
       }()},
  };
  for (const Row& r : rows) {
    TProgressDialogArgs args;
    BuildProgressDialogArgs("/bin/zenity", r.Name.c_str(), 42, args);
    EXPECT_EQ(Items(args), (std::vector<std::string>{"/bin/zenity", "--progress", "--title=Setup",
                                                      "--text=Extracting " + r.Text + "...", "--percentage=42",
                                                      "--auto-close", "--no-cancel"}))
        << r.Name;
  }
  char line[8];
  struct {
    unsigned Percent;
    std::string Line;
  } lines[] = {{0, "0\n"}, {42, "42\n"}, {100, "100\n"}, {250, "100\n"}};
  for (const auto& l : lines) EXPECT_EQ(std::string(line, ProgressDialogLine(l.Percent, line)), l.Line);
}

// Standard input and standard error of the test's choosing for its lifetime: /dev/null, and a
// file, so that the boxes would be dialogs and no terminal is there.
class TStreams {
 public:
  TStreams(int input, int error) : In(::dup(STDIN_FILENO)), Err(::dup(STDERR_FILENO)) {
    ::dup2(input, STDIN_FILENO);
    ::dup2(error, STDERR_FILENO);
  }
  ~TStreams() {
    ::dup2(In, STDIN_FILENO);
    ::dup2(Err, STDERR_FILENO);
    ::close(In);
    ::close(Err);
  }
  TStreams(const TStreams&) = delete;
  TStreams& operator=(const TStreams&) = delete;

 private:
  int In, Err;
};

// Whether process pid is there and not a zombie.
bool Running(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool Within(int ms, bool (*until)(pid_t), pid_t pid) {
  for (int i = 0; i < ms / 2; ++i) {
    if (until(pid)) return true;
    timespec step{0, 2000000};
    ::nanosleep(&step, nullptr);
  }
  return until(pid);
}

class ProgressDialog : public TDialogStandIn {
 protected:
  void SetUp() override {
    TDialogStandIn::SetUp();
    ErrFile = ::open(Root.File("stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(ErrFile, 0);
  }
  void TearDown() override {
    ::close(ErrFile);
    TDialogStandIn::TearDown();
  }

  std::string FeedFile = Root.File("feed");
  int ErrFile = -1;
};

TEST_F(ProgressDialog, ZenityReadsThePercentagesFromItsOwnInputAndIsAwaitedWhenClosed) {
  Provide("zenity");
  TEnvVar feed("FAKE_DIALOG_FEED", FeedFile.c_str());
  TStreams streams(Null, ErrFile);
  const size_t before = Entries("/proc/self/fd").size();
  TPosixHost host(0, nullptr);
  ASSERT_TRUE(host.ShowProgress("Big <Demo>", 12));
  pid_t dialog = DialogPid();
  ASSERT_GT(dialog, 0);
  std::vector<std::string> rec = Recorded();
  ASSERT_EQ(rec.size(), 13u);
  EXPECT_EQ(rec[1].rfind("0=socket:", 0), 0u) << rec[1];
  EXPECT_EQ(std::vector<std::string>(rec.begin() + 2, rec.begin() + 5),
            (std::vector<std::string>{"1=/dev/null", "2=/dev/null", "open=0,1,2"}));
  EXPECT_EQ(RecordedArgv(),
            (std::vector<std::string>{Bin + "/zenity", "--progress", "--title=Setup",
                                      "--text=Extracting Big &lt;Demo&gt;...", "--percentage=12", "--auto-close",
                                      "--no-cancel"}));
  host.UpdateProgress(12);  // the same again: nothing to send
  host.UpdateProgress(40);
  host.UpdateProgress(41);
  host.CloseProgress();
  EXPECT_TRUE(Gone(dialog)) << "awaited before the close returned";
  EXPECT_EQ(ReadText(FeedFile), "40\n41\n");
  EXPECT_EQ(Entries("/proc/self/fd").size(), before) << "the loader's end of the dialog's input is closed";
  EXPECT_EQ(ReadText(Root.File("stderr")), "");
}

TEST_F(ProgressDialog, ADialogThatHasGoneDoesNotEndTheLoaderBySigpipe) {
  Provide("zenity");
  TStreams streams(Null, ErrFile);
  TPosixHost host(0, nullptr);
  ASSERT_TRUE(host.ShowProgress("Big Demo", 0));
  pid_t dialog = DialogPid();
  ASSERT_GT(dialog, 0);
  ASSERT_TRUE(Within(5000, [](pid_t pid) { return !Running(pid); }, dialog));
  // At SIGPIPE's default action, a write into its closed input would end this test.
  for (unsigned i = 1; i <= 100; ++i) host.UpdateProgress(i);
  auto start = std::chrono::steady_clock::now();
  host.CloseProgress();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(ProgressDialog, ADialogThatStopsReadingIsNotWaitedForAndEndedAfterTwoSeconds) {
  Provide("zenity");
  TEnvVar wait("FAKE_DIALOG_WAIT", "1");
  TStreams streams(Null, ErrFile);
  TPosixHost host(0, nullptr);
  ASSERT_TRUE(host.ShowProgress("Big Demo", 0));
  pid_t dialog = DialogPid();
  ASSERT_GT(dialog, 0);
  // Far more than its input holds: a send that would wait is dropped instead.
  auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < 300000; ++i) host.UpdateProgress(1 + i % 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  start = std::chrono::steady_clock::now();
  host.CloseProgress();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(ProgressDialog, WhereTheBoxesAreNoZenityDialogsAndNoTerminalIsThereNothingIsShown) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  WriteText(Bin + "/broken", "this is not a program\n");
  ASSERT_EQ(::chmod((Bin + "/broken").c_str(), 0755), 0);
  struct Row {
    const char* What;
    const char* Program;  // put into the test PATH as zenity or kdialog
    const char* As;
    int Input;
    const char* Display;
  } rows[] = {
      {"kdialog alone", FAKE_DIALOG_PATH, "kdialog", Null, ":fake"},
      {"no display", FAKE_DIALOG_PATH, "zenity", Null, nullptr},
      {"standard input answers", FAKE_DIALOG_PATH, "zenity", pipeEnds[0], ":fake"},
      {"a zenity that cannot start", "broken", "zenity", Null, ":fake"},
  };
  for (const Row& r : rows) {
    ::unlink((Bin + "/zenity").c_str());
    ::unlink((Bin + "/kdialog").c_str());
    ::unlink(RecordFile.c_str());
    std::string program = r.Program[0] == '/' ? std::string(r.Program) : Bin + "/" + r.Program;
    ASSERT_EQ(::symlink(program.c_str(), (Bin + "/" + r.As).c_str()), 0);
    TEnvVar display("DISPLAY", r.Display);
    TStreams streams(r.Input, ErrFile);
    const size_t before = Entries("/proc/self/fd").size();
    TPosixHost host(0, nullptr);
    EXPECT_FALSE(host.ShowProgress("Big Demo", 50)) << r.What;
    host.UpdateProgress(60);
    host.CloseProgress();
    EXPECT_EQ(Entries("/proc/self/fd").size(), before) << r.What;
    EXPECT_TRUE(Recorded().empty()) << r.What;
  }
  EXPECT_EQ(ReadText(Root.File("stderr")), "");
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
