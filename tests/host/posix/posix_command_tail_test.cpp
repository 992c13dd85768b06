// The POSIX host's command tail, joined from argv so that the loader's scanning gives the
// elements back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cmdline.h"
#include "host/posix/posix_host.h"

namespace {

std::string TailOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char name[] = "loader";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TPosixHost host(static_cast<int>(args.size() + 1), argv.data());
  return std::string(host.RawCommandTail().view());
}

std::vector<std::string> Scanned(const std::string& tail) {
  std::vector<std::string> out;
  const char* p = tail.c_str();
  for (;;) {
    TShortString item;
    p = ScanParam(p, item);
    if (item.empty()) return out;
    out.emplace_back(item.view());
  }
}

}  // namespace

TEST(PosixCommandTail, QuotesElementsWithDelimitersAndScansBackToThem) {
  struct Row {
    std::vector<std::string> Args;
    std::string Tail;
  } rows[] = {
      {{}, ""},
      {{"/SP-"}, "/SP-"},
      {{"a", "b"}, "a b"},
      {{"a b", "c"}, "\"a b\" c"},
      {{"x\ty", "\x01", "\r\n"}, "\"x\ty\" \"\x01\" \"\r\n\""},
      {{" lead", "trail "}, "\" lead\" \"trail \""},
      {{"!", "\x7F", "\xE4\xFF"}, "! \x7F \xE4\xFF"},
      {{"/dir with blanks/setup file.exe"}, "\"/dir with blanks/setup file.exe\""},
  };
  for (const Row& r : rows) {
    std::string tail = TailOf(r.Args);
    EXPECT_EQ(tail, r.Tail);
    EXPECT_EQ(Scanned(tail), r.Args) << tail;
  }
}

TEST(PosixCommandTail, ElementsThatCannotBeRepresented) {
  // A quote never survives the scan, and an empty element leaves no trace; both are accepted.
  EXPECT_EQ(TailOf({"/S\"P\"-"}), "/S\"P\"-");
  EXPECT_EQ(Scanned(TailOf({"/S\"P\"-"})), (std::vector<std::string>{"/SP-"}));
  // A quote left open is closed at its element's end: it never swallows what follows.
  EXPECT_EQ(TailOf({"x\"", "/SP-"}), "x\"\" /SP-");
  EXPECT_EQ(Scanned(TailOf({"x\"", "/SP-"})), (std::vector<std::string>{"x", "/SP-"}));
  EXPECT_EQ(Scanned(TailOf({"a\" b", "c"})), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(TailOf({"a", "", "b"}), "a  b");
  EXPECT_EQ(Scanned(TailOf({"a", "", "b"})), (std::vector<std::string>{"a", "b"}));
}

TEST(PosixCommandTail, IsCutAt255) {
  std::string tail = TailOf({std::string(200, 'a'), std::string(100, 'b')});
  EXPECT_EQ(tail, std::string(200, 'a') + " " + std::string(54, 'b'));
  // A quoted element cut short loses its closing quote; it still scans as its own beginning.
  tail = TailOf({std::string(300, ' ')});
  EXPECT_EQ(tail, "\"" + std::string(254, ' '));
  EXPECT_EQ(Scanned(tail), (std::vector<std::string>{std::string(254, ' ')}));
}
