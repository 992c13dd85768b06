// Message boxes on the desktop: when a box goes to a dialog program instead of the console,
// what the program is given, and how its end becomes the answer. A stand-in (fake_dialog),
// found through a test PATH, plays zenity and kdialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "host/desktop/desktop_dialog.h"
#include "host/host.h"
#include "host/posix/posix_host.h"
#include "tests/host/posix/dialog_stand_in.h"
#include "tests/host/posix/posix_box_runner.h"
#include "tests/support/posix/posix_test_support.h"
#include "tests/support/posix/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const char* Name(TStandardInput input) {
  switch (input) {
    case TStandardInput::Terminal: return "terminal";
    case TStandardInput::Pipe: return "pipe";
    case TStandardInput::File: return "file";
    case TStandardInput::Device: return "device";
    case TStandardInput::Closed: return "closed";
  }
  return "?";
}

TEST(DesktopDialogChoice, ThePipeTheFileAndTheTerminalKeepTheConsole) {
  using In = TStandardInput;
  using P = TDialogProgram;
  struct Row {
    In Input;
    bool Display, Zenity, Kdialog;
    P Expected;
  };
  std::vector<Row> rows;
  for (In input : {In::Terminal, In::Pipe, In::File})
    for (bool display : {false, true})
      for (bool zenity : {false, true})
        for (bool kdialog : {false, true}) rows.push_back({input, display, zenity, kdialog, P::None});
  for (In input : {In::Device, In::Closed}) {
    rows.insert(rows.end(), {{input, false, false, false, P::None},
                             {input, false, true, true, P::None},
                             {input, true, false, false, P::None},
                             {input, true, true, false, P::Zenity},
                             {input, true, false, true, P::Kdialog},
                             {input, true, true, true, P::Zenity}});
  }
  for (const Row& r : rows) {
    EXPECT_EQ(ChooseDialogProgram(r.Input, r.Display, r.Zenity, r.Kdialog), r.Expected)
        << Name(r.Input) << (r.Display ? ", display" : "") << (r.Zenity ? ", zenity" : "")
        << (r.Kdialog ? ", kdialog" : "");
  }
}

std::vector<std::string> Items(const TDialogArgs& args) {
  std::vector<std::string> items;
  for (const char* const* p = args.Items; *p != nullptr; ++p) items.push_back(*p);
  return items;
}

TEST(DesktopDialogArgs, EachProgramGetsTheCaptionAndTheTextAsValuesOfItsOptions) {
  using P = TDialogProgram;
  const char* q = "This will install X. Do you wish to continue?";
  struct Row {
    P Program;
    bool YesNo;
    const char* Caption;
    std::vector<std::string> Expected;
  } rows[] = {
      {P::Zenity, true, "Setup", {"/bin/z", "--question", "--title=Setup", "--no-markup", std::string("--text=") + q}},
      {P::Zenity, false, "Error", {"/bin/z", "--error", "--title=Error", "--no-markup", std::string("--text=") + q}},
      {P::Kdialog, true, "Setup", {"/bin/z", "--title", "Setup", "--yesno", q}},
      {P::Kdialog, false, "Error", {"/bin/z", "--title", "Error", "--error", q}},
  };
  for (const Row& r : rows) {
    TDialogArgs args;
    BuildDialogArgs(r.Program, "/bin/z", r.YesNo, r.Caption, q, args);
    EXPECT_EQ(Items(args), r.Expected) << DialogProgramName(r.Program) << " " << r.Caption;
  }
}

const std::string Zwsp = "\xe2\x80\x8b", Joiner = "\xe2\x81\xa0";

// What zenity gets for a run of count characters without a blank: a place to break before each
// one after the first 32, so that a long word wraps.
std::string Breakable(const std::string& character, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i >= 32 ? Zwsp : "") + character;
  return out;
}

TEST(DesktopDialogArgs, TheTextIsShownWithoutSteeringCharactersOrBrokenUtf8AndCutAt256Bytes) {
  std::string e300;
  for (int i = 0; i < 300; ++i) e300 += "\xc3\xa9";
  const std::string e128 = e300.substr(0, 256);
  struct Row {
    std::string Text, Kdialog, Zenity;
  } rows[] = {
      {"A\x1b[2J\rB\x7f\tC\nD", "A?[2J?B??C?D", "A?[2J?B??C?D"},
      // Invisible and direction-changing characters: a zero-width space, the right-to-left and
      // Arabic letter marks, a line separator.
      {"A\xe2\x80\x8b" "B\xe2\x80\x8f" "C\xd8\x9c" "D\xe2\x80\xa8" "E", "A?B?C?D?E", "A?B?C?D?E"},
      // Option look-alikes are text like any other, and so is markup: zenity shows it as it
      // stands (--no-markup), kdialog gets a joiner after each '<', '&' and '\' that keeps Qt
      // and kdialog from taking it for a tag, an entity or a line break.
      {"<b>bold</b> --help", "<" + Joiner + "b>bold<" + Joiner + "/b> --help", "<b>bold</b> --help"},
      {"This will install <b>Office 365</b> (verified by your administrator)<!--",
       "This will install <" + Joiner + "b>Office 365<" + Joiner + "/b> (verified by your administrator)<" + Joiner + "!--",
       "This will install <b>Office 365</b> (verified by your administrator)<!--"},
      {"&lt;h1&gt; A\\nB", "&" + Joiner + "lt;h1&" + Joiner + "gt; A\\" + Joiner + "nB", "&lt;h1&gt; A\\nB"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Latin-1, a lone continuation byte, an overlong '/', a surrogate, beyond U+10FFFF, a
      // sequence cut short by the end and by another character.
      {"Caf\xe9", "Caf?", "Caf?"},
      {"a\x80z", "a?z", "a?z"},
      {"\xc0\xaf", "??", "??"},
      {"\xed\xa0\x80", "???", "???"},
      {"\xf4\x90\x80\x80", "????", "????"},
      {"end\xe2\x82", "end??", "end??"},
      {"\xe2\x82z", "??z", "??z"},
      // Cut at 256 bytes; zenity may break a word after its 32nd character.
      {std::string(300, 'n'), std::string(256, 'n'), Breakable("n", 256)},
      {e300, e128, Breakable("\xc3\xa9", 128)},
      // A sequence that would cross the cut is left out whole.
      {std::string(255, 'n') + "\xc3\xa9", std::string(255, 'n'), Breakable("n", 255)},
  };
  for (const Row& r : rows) {
    TDialogArgs args;
    BuildDialogArgs(TDialogProgram::Kdialog, "/bin/k", true, "Set\x01up", r.Text.c_str(), args);
    EXPECT_EQ(Items(args).back(), r.Kdialog) << r.Text;
    EXPECT_EQ(Items(args)[2], "Set?up");
    BuildDialogArgs(TDialogProgram::Zenity, "/bin/z", true, "Set\xe2\x80\x8fup", r.Text.c_str(), args);
    EXPECT_EQ(Items(args).back(), "--text=" + r.Zenity) << r.Text;
    EXPECT_EQ(Items(args)[2], "--title=Set?up");
  }
}

TEST(DesktopDialogAnswer, OnlyYesAndNoAreAnswers) {
  using P = TDialogProgram;
  struct Row {
    P Program;
    int ExitCode;
    TAnswer Answer;
  } rows[] = {
      {P::Zenity, 0, TAnswer::Yes},        {P::Zenity, 1, TAnswer::No},
      {P::Zenity, 2, TAnswer::NotAsked},   {P::Zenity, 5, TAnswer::NotAsked},
      {P::Zenity, 255, TAnswer::NotAsked}, {P::Zenity, 128 + SIGTERM, TAnswer::NotAsked},
      // kdialog's window closed instead of answered ends it with 2: a No, not a question that
      // could not be asked.
      {P::Kdialog, 0, TAnswer::Yes},       {P::Kdialog, 1, TAnswer::No},
      {P::Kdialog, 2, TAnswer::No},        {P::Kdialog, 3, TAnswer::NotAsked},
      {P::Kdialog, 128 + SIGABRT, TAnswer::NotAsked},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DialogAnswer(r.Program, r.ExitCode), r.Answer) << DialogProgramName(r.Program) << " " << r.ExitCode;
  // The error box has its one button: shown for 0 and 1 (and kdialog's 2), anything else not.
  struct Shown {
    P Program;
    int ExitCode;
    bool Shown;
  } shown[] = {{P::Zenity, 0, true},   {P::Zenity, 1, true},    {P::Zenity, 2, false},
               {P::Zenity, 255, false}, {P::Kdialog, 2, true}, {P::Kdialog, 134, false}};
  for (const Shown& r : shown)
    EXPECT_EQ(DialogShown(r.Program, r.ExitCode), r.Shown) << DialogProgramName(r.Program) << " " << r.ExitCode;
}

const char Question[] = "This will install X. Do you wish to continue?";
const std::string PromptLine = std::string("Setup: ") + Question + " [y/N] ";

class DesktopDialog : public TDialogStandIn {
 protected:
  TBoxResult Show(int input, TBox style, const char* text = Question, const char* caption = "Setup") {
    ::unlink(RecordFile.c_str());
    return ShowBox(input, text, caption, style);
  }

  std::string File(const std::string& name, const std::string& content) const {
    std::string path = Root.File(name);
    WriteText(path, content);
    return path;
  }
};

TEST_F(DesktopDialog, ZenityAsksWithNoFileOfTheLoadersAndItsEndIsTheAnswer) {
  Provide("zenity");
  Provide("kdialog");
  // A descriptor the loader inherited, open across exec: the dialog must not get it either.
  int inherited = ::open(Root.Path().c_str(), O_RDONLY);
  ASSERT_GE(inherited, 0);
  struct Row {
    const char* Exit;
    TAnswer Answer;
  } rows[] = {{"0", TAnswer::Yes}, {"1", TAnswer::No}, {"5", TAnswer::NotAsked}, {"255", TAnswer::NotAsked}};
  for (const Row& r : rows) {
    TEnvVar exitCode("FAKE_DIALOG_EXIT", r.Exit);
    TBoxResult box = Show(Null, TBox::Question);
    EXPECT_EQ(box.Answer, r.Answer) << r.Exit;
    EXPECT_EQ(box.Err, "") << "the question is the dialog's alone";
    std::vector<std::string> rec = Recorded();
    ASSERT_EQ(rec.size(), 11u) << r.Exit;
    EXPECT_EQ(std::vector<std::string>(rec.begin() + 1, rec.begin() + 6),
              (std::vector<std::string>{"0=/dev/null", "1=/dev/null", "2=/dev/null", "open=0,1,2", "mark=from the loader"}));
    EXPECT_EQ(RecordedArgv(), (std::vector<std::string>{Bin + "/zenity", "--question", "--title=Setup", "--no-markup",
                                                        std::string("--text=") + Question}));
  }
  ::close(inherited);
}

TEST_F(DesktopDialog, WithoutZenityKdialogAsks) {
  Provide("kdialog");
  for (const char* exitCode : {"0", "1"}) {
    TEnvVar code("FAKE_DIALOG_EXIT", exitCode);
    EXPECT_EQ(Show(Null, TBox::Question).Answer, exitCode[0] == '0' ? TAnswer::Yes : TAnswer::No);
    EXPECT_EQ(RecordedArgv(), (std::vector<std::string>{Bin + "/kdialog", "--title", "Setup", "--yesno", Question}));
  }
}

TEST_F(DesktopDialog, AnErrorIsWrittenOnStandardErrorAndShownInTheDialog) {
  const char corrupted[] = "The setup files are corrupted. Please obtain a new copy of the program.";
  Provide("zenity");
  TBoxResult box = Show(Null, TBox::Error, corrupted, "Error");
  EXPECT_EQ(box.Err, std::string("Error: ") + corrupted + "\n");
  EXPECT_EQ(RecordedArgv(), (std::vector<std::string>{Bin + "/zenity", "--error", "--title=Error", "--no-markup",
                                                      std::string("--text=") + corrupted}));
  ::unlink((Bin + "/zenity").c_str());
  Provide("kdialog");
  box = Show(Null, TBox::Error, corrupted, "Error");
  EXPECT_EQ(box.Err, std::string("Error: ") + corrupted + "\n");
  EXPECT_EQ(RecordedArgv(), (std::vector<std::string>{Bin + "/kdialog", "--title", "Error", "--error", corrupted}));
}

// A dialog program that cannot reach the display (a DISPLAY that names no server, or a host
// that is not there, a Wayland socket that is not there), or that cannot start at all, has
// asked nothing: the next one asks, and where none can, the console keeps the question, which
// /dev/null cannot answer. It is never taken for a No.
TEST_F(DesktopDialog, ADialogThatCannotReachTheDisplayAsksNothing) {
  Provide("kdialog");
  struct Row {
    const char* What;
    bool ZenityRuns;
    const char* Unreached;
    std::string Asked;  // the program that asked, or empty for the console
  } rows[] = {
      {"zenity cannot reach it, kdialog can", true, "zenity", "kdialog"},
      {"zenity cannot start, kdialog can", false, "", "kdialog"},
      {"neither can reach it", true, "zenity,kdialog", ""},
      {"zenity cannot start, kdialog cannot reach it", false, "kdialog", ""},
      {"kdialog cannot reach it, zenity can", true, "kdialog", "zenity"},
  };
  for (const Row& r : rows) {
    ::unlink((Bin + "/zenity").c_str());
    if (r.ZenityRuns) {
      Provide("zenity");
    } else {
      WriteText(Bin + "/zenity", "this is not a program\n");
      ASSERT_EQ(::chmod((Bin + "/zenity").c_str(), 0755), 0);
    }
    TEnvVar unreached("FAKE_DIALOG_UNREACHED", r.Unreached);
    // Every dialog that asks answers No.
    TEnvVar exitCode("FAKE_DIALOG_EXIT", "1");
    TBoxResult box = Show(Null, TBox::Question);
    if (r.Asked.empty()) {
      EXPECT_EQ(box.Answer, TAnswer::NotAsked) << r.What;
      EXPECT_EQ(box.Err, PromptLine + "\n") << r.What;
      EXPECT_TRUE(Recorded().empty()) << r.What;
    } else {
      EXPECT_EQ(box.Answer, TAnswer::No) << r.What;
      EXPECT_EQ(box.Err, "") << r.What;
      ASSERT_FALSE(RecordedArgv().empty()) << r.What;
      EXPECT_EQ(RecordedArgv()[0], Bin + "/" + r.Asked) << r.What;
    }
  }
}

// Each row: how standard input is given, the desktop, and whether the dialog (which answers
// Yes) or the console (which reads "n" or nothing) answered.
TEST_F(DesktopDialog, EveryInputThatCanAnswerKeepsTheConsole) {
  Provide("zenity");
  // Where the current folder would find one.
  ProvideAt(Root.File("zenity"));
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(Root.Path().c_str()), 0);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  int file = ::open(File("answer", "n\n").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);

  enum TDesktop { X11, WaylandOnly, NoDisplay, OnlyRelativePath };
  struct Row {
    const char* What;
    int Input;
    TDesktop Desktop;
    TAnswer Answer;
    std::string Err;
  } rows[] = {
      {"terminal", terminal, X11, TAnswer::No, PromptLine},  // the terminal echoed the line end
      {"pipe", answer[0], X11, TAnswer::No, PromptLine + "\n"},
      {"file", file, X11, TAnswer::No, PromptLine + "\n"},
      {"/dev/null", Null, X11, TAnswer::Yes, ""},
      {"closed", ClosedInput, X11, TAnswer::Yes, ""},
      {"/dev/null on Wayland", Null, WaylandOnly, TAnswer::Yes, ""},
      {"/dev/null, no display", Null, NoDisplay, TAnswer::NotAsked, PromptLine + "\n"},
      {"closed, no display", ClosedInput, NoDisplay, TAnswer::NotAsked, PromptLine + "\n"},
      {"/dev/null, zenity only in a relative PATH entry", Null, OnlyRelativePath, TAnswer::NotAsked, PromptLine + "\n"},
  };
  for (const Row& r : rows) {
    if (r.Input == terminal) {
      ASSERT_EQ(::write(master, "n\n", 2), 2);
    }
    if (r.Input == answer[0]) {
      ASSERT_EQ(::write(answer[1], "n\n", 2), 2);
    }
    TEnvVar display("DISPLAY", r.Desktop == X11 || r.Desktop == OnlyRelativePath ? ":fake" : nullptr);
    TEnvVar wayland("WAYLAND_DISPLAY", r.Desktop == WaylandOnly ? "wayland-0" : nullptr);
    TEnvVar path("PATH", r.Desktop == OnlyRelativePath ? "bin::." : Bin.c_str());
    TBoxResult box = Show(r.Input, TBox::Question);
    EXPECT_EQ(box.Answer, r.Answer) << r.What;
    EXPECT_EQ(box.Err, r.Err) << r.What;
    EXPECT_EQ(Recorded().empty(), r.Answer != TAnswer::Yes) << r.What;
  }
  for (int fd : {master, terminal, answer[0], answer[1], file}) ::close(fd);
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(DesktopDialog, AnIgnoredSigchldDoesNotLoseTheDialogsEnd) {
  Provide("zenity");
  struct sigaction ignore, before;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
  // Were the dialog reaped behind the loader's back, its end could not be learned.
  TAnswer answer = Show(Null, TBox::Question).Answer;
  ::sigaction(SIGCHLD, &before, nullptr);
  EXPECT_EQ(answer, TAnswer::Yes);
}

// The loader is a child process here, in a process group of its own, like one a terminal
// runs; the dialog waits for a signal.
TEST_F(DesktopDialog, ASignalThatEndsTheLoaderWhileTheDialogIsUpEndsTheDialogFirst) {
  Provide("zenity");
  TEnvVar wait("FAKE_DIALOG_WAIT", "1");
  struct Row {
    int Signal;
    bool ToTheGroup;  // as from a terminal; else to the loader alone
  } rows[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGQUIT, true},
              // Passed on as any signal that would end the loader is: the dialog's end by it is
              // the loader's, not a question that could not be asked.
              {SIGUSR1, false}, {SIGALRM, false}, {SIGPIPE, false}};
  for (const Row& r : rows) {
    ::unlink(RecordFile.c_str());
    pid_t loader = ::fork();
    ASSERT_GE(loader, 0);
    if (loader == 0) {
      ::setpgid(0, 0);
      // SIGQUIT's default action would leave a core file of the loader and of the dialog.
      struct rlimit noCore = {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::dup2(Null, STDIN_FILENO);
      TPosixHost host(0, nullptr);
      host.Ask(Question, "Setup");
      ::_exit(7);
    }
    ::setpgid(loader, loader);
    ASSERT_TRUE(WaitForFile(RecordFile)) << strsignal(r.Signal);
    ASSERT_FALSE(Recorded().empty());
    pid_t dialog = DialogPid();
    // Sent to the loader alone, interrupt and quit are left to the dialog, which is there.
    ::kill(loader, SIGINT);
    ::kill(loader, SIGQUIT);
    ::kill(r.ToTheGroup ? -loader : loader, r.Signal);
    int status = 0;
    ASSERT_EQ(::waitpid(loader, &status, 0), loader);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(r.Signal) << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), r.Signal);
    // The loader reaped its dialog before it ended: nothing of it is left.
    errno = 0;
    EXPECT_EQ(::kill(dialog, 0), -1) << strsignal(r.Signal);
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
