#include "tests/e2e/loader_run.h"

#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace e2e {

const std::string Prompt = "Setup: This will install My App. Do you wish to continue? [y/N] \n";
const std::string NotAskedBox =
    "Error: The question could not be asked, and nothing was installed. Start the setup with /SP- to install "
    "without asking.\n";
const std::string CorruptedBox = "Error: The setup files are corrupted. Please obtain a new copy of the program.\n";
const std::string NotAProgramBox =
    "Error: The setup program is not a program that this system can run (damaged, or made for another system or "
    "processor). Setup aborted.\n";

std::string CannotExecuteBox(const std::string& TmpDir) {
  return "Error: Unable to execute file in the temporary directory " + TmpDir + "/INS????????. Setup aborted.\n";
}

std::string CannotCreateBox(const std::string& TmpDir, const std::string& Reason) {
  return "Error: Unable to create a temporary file in " + TmpDir + ": " + Reason + ". Setup aborted.\n";
}

std::string NoTmpDirBox(const std::string& TmpDir) {
  return "Error: Unable to create a temporary file: the folder " + TmpDir + " does not exist. Setup aborted.\n";
}

std::string CannotWriteBox(const std::string& TmpDir, const std::string& Reason) {
  return "Error: Unable to write the temporary file in " + TmpDir + "/INS????????: " + Reason + ". Setup aborted.\n";
}

std::string WithFolderMarked(const std::string& Err, const std::string& TmpDir) {
  const std::string at = TmpDir + "/INS";
  std::string out = Err;
  for (size_t from = out.find(at); from != std::string::npos; from = out.find(at, from + at.size())) {
    const size_t mark = from + at.size();
    if (out.size() >= mark + 8) out.replace(mark, 8, "????????");
  }
  return out;
}

const writer::TBytes& LoaderBytes() {
  static const writer::TBytes bytes = writer::ReadFileBytes(LOADER_PATH);
  return bytes;
}

const writer::TBytes& RecordSetupBytes() {
  static const std::string script = EmulatedProgramScript(RECORD_SETUP_PATH);
  static const writer::TBytes bytes =
      script.empty() ? writer::ReadFileBytes(RECORD_SETUP_PATH) : writer::TBytes(script.begin(), script.end());
  return bytes;
}

writer::TBytes SetupProgramOfSize(size_t Size) {
  writer::TBytes program = RecordSetupBytes();
  for (size_t i = program.size(); i < Size; ++i) program.push_back(static_cast<uint8_t>(i * 7 + i / 4099));
  return program;
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

std::string LoaderRun::Make(const writer::TDistPlan& plan, TOffsetTable* layout, const std::string& relPath) {
  std::string path = Root.Path();
  size_t from = 0;
  for (size_t slash; (slash = relPath.find('/', from)) != std::string::npos; from = slash + 1) {
    path += '/';
    path.append(relPath, from, slash - from);
    ::mkdir(path.c_str(), 0700);
  }
  path += '/';
  path.append(relPath, from);
  writer::WriteFileBytes(path, writer::BuildDistribution(plan, layout), true);
  return path;
}

TRunOptions LoaderRun::Options(const std::string& stdinText, TEnv env) {
  TRunOptions o;
  o.Stdin = stdinText;
  o.Env = std::move(env);
  o.Env["TMPDIR"] = TmpDir;
  o.Env["RECORD_FILE"] = Root.File("record");
  o.Unset = {"SETUP_EXIT", "SETUP_MODE"};
  return o;
}

std::optional<LoaderRun::TTmpfsRun> LoaderRun::RunOnOwnTmpfs(const std::string& path, unsigned long flags,
                                                              const std::string& options) {
  const std::string report = Root.File("report");
  ::unlink(report.c_str());
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "no process for the run";
    return TTmpfsRun{-1, 0, ""};
  }
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", TmpDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options.c_str()) != 0)
      ::_exit(77);
    try {
      TRunResult result = Run(path, {});
      WriteText(report, std::to_string(result.ExitCode) + "\n" + std::to_string(Entries(TmpDir).size()) + "\n" +
                            result.Err);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status);
  if (ended && WEXITSTATUS(status) == 77) return std::nullopt;
  const std::string text = ended && WEXITSTATUS(status) == 0 ? ReadText(report) : "";
  const size_t first = text.find('\n'), second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) {
    ADD_FAILURE() << "the run on its own tmpfs gave no report (wait status " << status << ")";
    return TTmpfsRun{-1, 0, ""};
  }
  return TTmpfsRun{std::stoi(text.substr(0, first)), std::stoul(text.substr(first + 1, second - first - 1)),
                   text.substr(second + 1)};
}

std::vector<std::string> LoaderRun::Recorded() {
  std::string text = ReadText(Root.File("record"));
  std::vector<std::string> items;
  for (size_t from = 0, nul; (nul = text.find('\0', from)) != std::string::npos; from = nul + 1)
    items.push_back(text.substr(from, nul - from));
  return items;
}

bool LoaderRun::WaitForRecord() {
  timespec step{0, 2000000};
  for (int i = 0; i < 5000; ++i) {
    if (::access(Root.File("record").c_str(), F_OK) == 0) return true;
    ::nanosleep(&step, nullptr);
  }
  return false;
}

}  // namespace e2e
