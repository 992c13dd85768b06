// The record of what the main sequence does over a set of sound and damaged distribution files
// on the scripted host: every truncation of a small file, a byte changed at every position, each
// offset-table field damaged, a failure injected at each call of every file operation and
// allocation, every answer to the prompt, the switch, a temporary file that cannot be made,
// every way a start fails, and the limits of what the setup program is told. For each case one
// line says what happened: the exit code, the host's calls in order (the boxes' texts among
// them), the digest of the bytes extracted when the setup program was started, the items it was
// started with, and what was left behind. The record in run_record.txt was taken once and is
// the fixture: any change of behaviour shows up as a changed line.
//
// To take the record anew (only when a change of behaviour is meant): run the test with
// LOADER_WRITE_RUN_RECORD set to the file to write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "inflate/adler32.h"
#include "loader/main_sequence.h"
#include "payload/format.h"
#include "writer/dist_writer.h"

namespace {

using writer::TBytes;

// ---- What a case asks of the host, in words that do not depend on how the host is asked.

enum class TReply { Yes, No, Other, NotShown };
enum class TStart { Started, CannotRun, NoResources };
enum class TIo { AccessDenied, DiskFull, NotOpen, System5 };

struct TScript {
  std::string OwnPath = "/dist/setup.exe";
  // The parameters: as one command tail, or (Elements) as separate elements.
  std::string Tail;
  bool AsElements = false;
  std::vector<std::string> Elements;
  std::vector<TReply> Answers = {TReply::Yes};
  std::string TempName = "/tmp/run/INS0001.tmp";
  // Why the temporary file is not made: not at all when None.
  enum class TTempFailure { None, NotMade, FolderChangeable, LinkChangeable, FolderPathTooLong } TempFailure =
      TTempFailure::None;
  std::string TempFolder;
  TStart Start = TStart::Started;
  int ExitCode = 0;
  // A file operation ("open", "close", "read", "write", "seek", "size", "pos") that fails on
  // its FailNth call.
  std::string FailOp;
  int FailNth = 0;
  TIo FailCode = TIo::AccessDenied;
  int FailHeap = 0, FailGlobal = 0;
  size_t Disk = SIZE_MAX;
  size_t MaxTransfer = SIZE_MAX;
  uint64_t ClockStepMs = 0;
  bool ProgressShows = true;
};

// ---- The host as it is asked now: typed failures, answers and results.

TIoError IoCode(TIo io) {
  switch (io) {
    case TIo::AccessDenied: return IoFault(TIoCode::AccessDenied);
    case TIo::DiskFull: return IoFault(TIoCode::DiskFull);
    case TIo::NotOpen: return IoFault(TIoCode::NotOpen);
    case TIo::System5: return IoSystemError(5);
  }
  return IoOk();
}

TTempFailureKind TempFailureKind(TScript::TTempFailure failure) {
  switch (failure) {
    case TScript::TTempFailure::None:
    case TScript::TTempFailure::NotMade: break;
    case TScript::TTempFailure::FolderChangeable: return TTempFailureKind::FolderChangeable;
    case TScript::TTempFailure::LinkChangeable: return TTempFailureKind::LinkChangeable;
    case TScript::TTempFailure::FolderPathTooLong: return TTempFailureKind::FolderPathTooLong;
  }
  return TTempFailureKind::NotMade;
}

void Apply(const TScript& s, TFakeHost& host) {
  host.OwnPath = s.OwnPath;
  host.Tail = s.Tail;
  if (s.AsElements) host.Args = s.Elements;
  for (TReply a : s.Answers) {
    switch (a) {
      case TReply::Yes: host.Answers.push_back(TAnswer::Yes); break;
      // Any answer but Yes is a No: the platform's own buttons other than Yes among them.
      case TReply::No:
      case TReply::Other: host.Answers.push_back(TAnswer::No); break;
      case TReply::NotShown: break;
    }
  }
  host.TempName = s.TempName;
  host.TempFails = s.TempFailure != TScript::TTempFailure::None;
  host.TempFailure.Kind = TempFailureKind(s.TempFailure);
  // The host gives at most the folder's last 255 characters, and says when there were more.
  const std::string_view folder(s.TempFolder);
  host.TempFailure.FolderCut = folder.size() > TShortString::Capacity;
  host.TempFailure.Folder =
      TShortString(folder.substr(host.TempFailure.FolderCut ? folder.size() - TShortString::Capacity : 0));
  host.StartResult = s.Start == TStart::Started       ? TStartResult::Started
                     : s.Start == TStart::NoResources ? TStartResult::NoResources
                                                      : TStartResult::CannotRun;
  host.ExitCode = s.ExitCode;
  if (!s.FailOp.empty()) host.FailOn(s.FailOp, s.FailNth, IoCode(s.FailCode));
  if (s.FailHeap != 0) host.FailBufferCalls.insert(s.FailHeap);
  if (s.FailGlobal != 0) host.FailZlibCalls.insert(s.FailGlobal);
  host.DiskCapacity = s.Disk;
  host.MaxTransfer = s.MaxTransfer;
  host.ClockStepMs = s.ClockStepMs;
  host.ProgressShows = s.ProgressShows;
}

// The calls as the record names them.
std::vector<std::string> Normalised(const std::vector<std::string>& calls) { return calls; }

// ---- The record.

std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

// One line: what happened when the loader ran over File as Script says.
std::string RunCase(const std::string& name, const TBytes& file, const TScript& script) {
  TFakeHost host;
  THostScope scope(host);
  Apply(script, host);
  host.Files[script.OwnPath] = file;
  std::string extracted = "-";
  std::string started = "-";
  host.OnStart = [&](const std::string&) {
    const TBytes& program = host.Files[script.TempName];
    extracted = std::to_string(program.size()) + ":" + Hex(Adler32Of(program.data(), program.size()));
  };
  const int code = RunMainSequence();
  host.OnStart = nullptr;
  if (!host.Started.empty()) {
    started.clear();
    for (const std::string& item : host.Started.back()) started += (started.empty() ? "" : " | ") + Escaped(item);
  }
  std::string calls;
  for (const std::string& c : Normalised(host.Calls)) calls += (calls.empty() ? "" : " ; ") + Escaped(c);
  const std::string left = "handles=" + std::to_string(host.OpenHandles()) +
                           " heap=" + std::to_string(host.LiveBufferBlocks) +
                           " global=" + std::to_string(host.LiveZlibBlocks) +
                           " temp=" + std::to_string(host.Files.count(script.TempName));
  return name + "\texit " + std::to_string(code) + "\t" + calls + "\textracted " + extracted + "\tstarted " + started +
         "\tleft " + left;
}

// ---- The files.

TBytes Program(size_t n) {
  TBytes p;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Some runs and some noise, so that the stream has both kinds of deflate data.
    p.push_back(static_cast<uint8_t>(i % 97 < 40 ? i % 7 : x >> 24));
  }
  return p;
}

writer::TDistPlan SmallPlan(bool disablePrompt = false) {
  writer::TDistPlan plan = writer::SimpleDistribution({'M', 'Z', 0, 0, 1, 2, 3, 4}, Program(300), "Demo", disablePrompt);
  plan.FileData = {'f', 'i', 'l', 'e'};
  writer::TBlockPlan stored;
  stored.Content = {'d', 'a', 't', 'a'};
  stored.Stored = true;
  plan.Blocks.push_back(writer::EncodeDataBlock(stored));
  return plan;
}

// A setup program large enough for several reads and writes of the inflater's 32,000 bytes.
writer::TDistPlan LargePlan() {
  return writer::SimpleDistribution({'M', 'Z'}, Program(150000), "Large Demo");
}

void Add(std::vector<std::string>& lines, const std::string& name, const TBytes& file, const TScript& script) {
  lines.push_back(RunCase(name, file, script));
}

std::vector<std::string> Record() {
  std::vector<std::string> lines;
  TOffsetTable layout{};
  const TBytes small = writer::BuildDistribution(SmallPlan(), &layout);
  const TBytes large = writer::BuildDistribution(LargePlan());
  const TScript plain;

  // Sound files, with the prompt and without.
  Add(lines, "sound small", small, plain);
  Add(lines, "sound large", large, plain);
  Add(lines, "sound small, no prompt by the bit", writer::BuildDistribution(SmallPlan(true)), plain);

  // Every truncation, and one byte too many.
  for (size_t n = 0; n < small.size(); ++n)
    Add(lines, "cut to " + std::to_string(n), TBytes(small.begin(), small.begin() + static_cast<long>(n)), plain);
  {
    TBytes longer = small;
    longer.push_back(0);
    Add(lines, "one byte behind", longer, plain);
  }

  // A byte changed at every position.
  for (size_t at = 0; at < small.size(); ++at) {
    TBytes changed = small;
    changed[at] ^= 0x5A;
    Add(lines, "byte " + std::to_string(at) + " changed", changed, plain);
  }

  // Each offset-table field damaged.
  struct TField {
    const char* Name;
    std::optional<uint32_t> writer::TDistPlan::*Member;
    uint32_t Value;
  };
  const TField fields[] = {
      {"TotalSize", &writer::TDistPlan::TotalSize, layout.TotalSize},
      {"OffsetEXE", &writer::TDistPlan::OffsetEXE, layout.OffsetEXE},
      {"CompressedSizeEXE", &writer::TDistPlan::CompressedSizeEXE, layout.CompressedSizeEXE},
      {"UncompressedSizeEXE", &writer::TDistPlan::UncompressedSizeEXE, layout.UncompressedSizeEXE},
      {"AdlerEXE", &writer::TDistPlan::AdlerEXE, layout.AdlerEXE},
      {"Offset0", &writer::TDistPlan::Offset0, layout.Offset0},
      {"Offset1", &writer::TDistPlan::Offset1, layout.Offset1},
  };
  for (const TField& f : fields) {
    for (uint32_t v : {0u, 1u, f.Value - 1, f.Value + 1, layout.TotalSize, layout.TotalSize - 40, 0x7FFFFFFFu,
                       0x80000000u, 0xFFFFFFFFu}) {
      writer::TDistPlan plan = SmallPlan();
      plan.*f.Member = v;
      Add(lines, std::string(f.Name) + " = " + std::to_string(v), writer::BuildDistribution(plan), plain);
    }
  }
  {
    writer::TDistPlan plan = SmallPlan();
    plan.TableID = TBytes(12, 'x');
    Add(lines, "ID damaged", writer::BuildDistribution(plan), plain);
  }

  // A failure at each call of every file operation and allocation, over the large file and
  // its whole run.
  TFakeHost counting;
  {
    THostScope scope(counting);
    TScript s;
    Apply(s, counting);
    counting.Files[s.OwnPath] = large;
    RunMainSequence();
  }
  for (const char* op : {"open", "close", "read", "write", "seek", "size", "pos"}) {
    for (int n = 1; n <= counting.CallCount(op); ++n) {
      for (TIo io : {TIo::AccessDenied, TIo::DiskFull, TIo::NotOpen, TIo::System5}) {
        TScript s;
        s.FailOp = op;
        s.FailNth = n;
        s.FailCode = io;
        const char* ioName = io == TIo::AccessDenied ? "access denied"
                             : io == TIo::DiskFull   ? "disk full"
                             : io == TIo::NotOpen    ? "not open"
                                                     : "system 5";
        Add(lines, std::string(op) + " " + std::to_string(n) + " fails, " + ioName, large, s);
      }
    }
  }
  for (int n = 1; n <= counting.BufferCalls; ++n) {
    TScript s;
    s.FailHeap = n;
    Add(lines, "heap block " + std::to_string(n) + " fails", large, s);
  }
  for (int n = 1; n <= counting.ZlibCalls; ++n) {
    TScript s;
    s.FailGlobal = n;
    Add(lines, "global block " + std::to_string(n) + " fails", large, s);
  }
  for (size_t disk : {size_t{0}, size_t{1}, size_t{31999}, size_t{32000}, size_t{32001}, size_t{149999}, size_t{150000}}) {
    TScript s;
    s.Disk = disk;
    Add(lines, "disk of " + std::to_string(disk), large, s);
  }
  for (size_t most : {size_t{1}, size_t{7}, size_t{4096}}) {
    TScript s;
    s.MaxTransfer = most;
    Add(lines, "transfers of " + std::to_string(most), most == 1 ? small : large, s);
  }

  // The prompt: every answer, the switch, and the bit.
  for (TReply a : {TReply::Yes, TReply::No, TReply::Other, TReply::NotShown}) {
    TScript s;
    s.Answers = {a};
    const char* name = a == TReply::Yes ? "yes" : a == TReply::No ? "no" : a == TReply::Other ? "other" : "none";
    Add(lines, std::string("answer ") + name, small, s);
  }
  for (const char* tail : {"/SP-", "/sp-", "x /Sp- y", "\"/SP-\"", "/S\"P\"-", "-SP-", "/SP", "/SP-x", "//SP-",
                           "   /SP-  \"a b\"  ", "\t\r/SP-", "\"\" /SP-", "/SP-\"", "\xE4 /SP-"}) {
    TScript s;
    s.Tail = tail;
    s.Answers = {TReply::No};
    Add(lines, "tail [" + Escaped(tail) + "]", small, s);
  }
  for (const std::vector<std::string>& elements :
       std::vector<std::vector<std::string>>{{},
                                             {"/SP-"},
                                             {"x", "", "/sp-"},
                                             {"\"/SP-\""},
                                             {"/S\"P\"-"},
                                             {"/NAME=x /SP-"},
                                             {" /SP-"},
                                             {"a b", "\t", ""},
                                             {"/SP-" + std::string(300, 'x')}}) {
    TScript s;
    s.AsElements = true;
    s.Elements = elements;
    s.Answers = {TReply::No};
    std::string shown;
    // Appended piece by piece: GCC 12 warns wrongly of "[" + std::string here.
    for (const std::string& e : elements) shown.append(1, '[').append(Escaped(e)).append(1, ']');
    Add(lines, "elements " + shown, small, s);
  }

  // The temporary file and the start.
  {
    using TTempFailure = TScript::TTempFailure;
    struct TRow {
      const char* Name;
      TTempFailure Failure;
      std::string Folder;
    } rows[] = {
        {"temporary file not made", TTempFailure::NotMade, "/tmp"},
        {"temporary folder refused", TTempFailure::FolderChangeable, "/tmp/x"},
        {"temporary link refused", TTempFailure::LinkChangeable, "/tmp/l"},
        {"temporary folder's path too long", TTempFailure::FolderPathTooLong, "/" + std::string(240, 'd')},
        {"temporary folder refused, its path shortened", TTempFailure::FolderChangeable, "/" + std::string(300, 'f')},
        {"temporary folder refused, its path just fits", TTempFailure::FolderChangeable, "/" + std::string(162, 'f')},
        {"temporary folder refused, its path one more", TTempFailure::FolderChangeable, "/" + std::string(163, 'f')},
    };
    for (const TRow& r : rows) {
      TScript s;
      s.TempFailure = r.Failure;
      s.TempFolder = r.Folder;
      Add(lines, r.Name, small, s);
    }
  }
  for (TStart start : {TStart::CannotRun, TStart::NoResources}) {
    TScript s;
    s.Start = start;
    Add(lines, start == TStart::CannotRun ? "start: cannot run" : "start: no resources", small, s);
  }
  for (int exitCode : {1, 7, 119, 255}) {
    TScript s;
    s.ExitCode = exitCode;
    Add(lines, "setup program exits " + std::to_string(exitCode), small, s);
  }

  // What the setup program is told: paths and parameters up to the 255 characters and beyond.
  {
    const std::string offsets = std::to_string(layout.Offset0) + " " + std::to_string(layout.Offset1);
    const TScript base;
    const size_t room = 255 - (base.TempName.size() + 1 + 4 + 1 + offsets.size() + 1);
    const size_t tailRoom = room - base.OwnPath.size();
    struct TRow {
      std::string Name, OwnPath, TempName, Tail;
    } rows[] = {
        {"line of 255", base.OwnPath, base.TempName, "/SP- " + std::string(tailRoom - 5, 't')},
        {"line of 256", base.OwnPath, base.TempName, "/SP- " + std::string(tailRoom - 4, 't')},
        {"long own path", "/" + std::string(room + 1, 'p'), base.TempName, "/SP-"},
        {"long temporary path", base.OwnPath, "/" + std::string(230, 't'), "/SP-"},
        {"own path with a quote", "/dist/a\"b/setup.exe", base.TempName, "/SP-"},
        {"temporary path with a quote", base.OwnPath, "/tmp/a\"b/INS1.tmp", "/SP-"},
        {"own path with a blank", "/dist dir/setup.exe", base.TempName, "/SP-"},
        {"temporary path with a blank", base.OwnPath, "/tmp/my temp/INS1.tmp", "/SP-"},
        {"own path with a tab", "/dist\tdir/setup.exe", base.TempName, "/SP-"},
        {"tail of 255", base.OwnPath, base.TempName, std::string(255, 't')},
    };
    for (const TRow& r : rows) {
      for (bool elements : {false, true}) {
        TScript s;
        s.OwnPath = r.OwnPath;
        s.TempName = r.TempName;
        s.Tail = r.Tail;
        if (elements) {
          s.AsElements = true;
          std::istringstream words(r.Tail);
          for (std::string w; words >> w;) s.Elements.push_back(w);
        }
        Add(lines, r.Name + (elements ? ", as elements" : ""), small, s);
      }
    }
    TScript s;
    s.AsElements = true;
    s.Elements = {"/SP-", std::string(300, 'e')};
    Add(lines, "an element of 300", small, s);
  }

  // The progress display over a clock that moves, shown and not.
  for (bool shows : {true, false}) {
    TScript s;
    s.ClockStepMs = 700;
    s.ProgressShows = shows;
    Add(lines, std::string("progress ") + (shows ? "shown" : "not shown"), large, s);
    // The last read of the extraction.
    s.FailOp = "read";
    s.FailNth = counting.CallCount("read");
    Add(lines, std::string("progress ") + (shows ? "shown" : "not shown") + ", the last read fails", large, s);
  }
  return lines;
}

std::string RecordPath() { return std::string(RUN_RECORD_DIR) + "/run_record.txt"; }

TEST(RunRecord, TheMainSequenceDoesWhatTheRecordSays) {
  const std::vector<std::string> lines = Record();
  if (const char* out = std::getenv("LOADER_WRITE_RUN_RECORD")) {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) file << line << '\n';
    ASSERT_TRUE(file.good()) << out;
  }
  std::ifstream file(RecordPath(), std::ios::binary);
  ASSERT_TRUE(file.good()) << RecordPath();
  std::vector<std::string> recorded;
  for (std::string line; std::getline(file, line);) recorded.push_back(line);
  ASSERT_EQ(lines.size(), recorded.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], recorded[i]) << "line " << i + 1;
}

}  // namespace
