#include "tools/distpack/build_options.h"

#include <cstddef>
#include <optional>

#include "payload/utf16.h"
#include "payload/version_resource.h"
#include "tools/distpack/args_file.h"

namespace distpack {

const char BuildUsage[] =
    "usage: distpack build -o OUT --app-name NAME --setup PROGRAM\n"
    "                      [--files DIR | --file-data FILE] [--string N=TEXT]... [--no-prompt]\n"
    "                      [--stub LOADER | --windows | --stub-arch ARCH] [--level 0-9]\n"
    "                      [--stored-header] [--allow-any-setup] [--args-from FILE]...\n"
    "                      [--icon FILE.ico] [--product-name TEXT] [--company TEXT]\n"
    "                      [--description TEXT] [--file-version A.B.C.D]\n"
    "                      [--product-version TEXT] [--copyright TEXT]\n"
    "                      [--original-filename NAME]     (these with a Windows stub only)\n";

const char BuildOptionsHelp[] =
    "Writes OUT: the stub, the file-data area, PROGRAM as one zlib stream, the setup data\n"
    "and the offset table. OUT appears only when it is complete, and is executable.\n"
    "Every option with a value takes it as the next argument or behind '=' (--level=0).\n"
    "\n"
    "  -o, --output OUT   the distribution file to write\n"
    "  --app-name NAME    the application's name, shown by the startup prompt: 1 to 211\n"
    "                     bytes, so that the 255 bytes of its question hold it whole\n"
    "  --setup PROGRAM    the setup program the loader runs; with --files it may be left\n"
    "                     out for the installed demo-setup (demo-setup.exe with --windows),\n"
    "                     else the one beside distpack\n"
    "  --files DIR        pack the folder tree DIR for demo-setup\n"
    "  --file-data FILE   put FILE's bytes into the file-data area as they are\n"
    "  --string N=TEXT    the setup header's string N, from 2 to 6\n"
    "  --no-prompt        set the header bit that skips the startup prompt\n"
    "  --stub LOADER      the stub to put in front; by default the installed loader\n"
    "                     (<prefix>/lib/setup-loader/loader), else the one beside distpack\n"
    "  --windows          take the installed Windows stub, loader.exe, in place of loader\n"
    "  --stub-arch ARCH   take the installed Linux stub for the processor ARCH (aarch64),\n"
    "                     loader-ARCH, in place of loader\n"
    "  --level 0-9        the zlib level for the setup program and the data blocks (9)\n"
    "  --stored-header    store the setup header's block uncompressed\n"
    "  --allow-any-setup  pack PROGRAM even where it cannot run behind the stub: by default\n"
    "                     behind an ELF stub it must be an ELF program for the stub's\n"
    "                     processor or a #! script, behind a PE stub a PE program for the\n"
    "                     stub's machine\n"
    "  --args-from FILE   read further arguments from FILE, one a line, in this place:\n"
    "                     within a line \\n is a line feed and \\\\ a backslash; no\n"
    "                     shell or build file reads them ('man distpack')\n"
    "\n"
    "A Windows distribution file carries its own icon and version information:\n"
    "  --icon FILE.ico         every image of FILE.ico as the file's icon\n"
    "  --product-name TEXT     the product's name (by default the --app-name)\n"
    "  --company TEXT          the company's name (none by default)\n"
    "  --description TEXT      the file's description (by default \"<product name> Setup\")\n"
    "  --file-version A.B.C.D  the file's version, four numbers from 0 to 65535 (0.0.0.0)\n"
    "  --product-version TEXT  the product's version (by default the file version)\n"
    "  --copyright TEXT        the copyright notice (none by default)\n"
    "  --original-filename NAME  the file's original name (by default OUT's file name)\n"
    "Texts are UTF-8.\n";

namespace {

// The options that take a value, and those that take none.
constexpr const char* ValueOptions[] = {"-o",       "--output", "--app-name", "--setup",     "--files",     "--file-data",
                                        "--string", "--stub",   "--stub-arch", "--level",   "--args-from", "--icon",
                                        "--product-name", "--company", "--description", "--file-version",
                                        "--product-version", "--copyright", "--original-filename"};
constexpr const char* Flags[] = {"--help", "-h", "--no-prompt", "--windows", "--stored-header", "--allow-any-setup"};

template <size_t N>
bool IsOneOf(const std::string& Name, const char* const (&Names)[N]) {
  for (const char* n : Names)
    if (Name == n) return true;
  return false;
}

// The texts of the version information are UTF-16 on Windows: they must be sound UTF-8 here.
void SetText(const std::string& option, std::string& field, const std::string& value) {
  std::u16string units;
  if (!Utf8ToUtf16(value, units)) throw EUsage(option + " takes UTF-8 text, and " + value + " is none");
  field = value;
}

void SetString(TBuildOptions& o, const std::string& value) {
  const size_t eq = value.find('=');
  if (eq != 1 || value[0] < '2' || value[0] > '6')
    throw EUsage("--string takes N=TEXT with N from 2 to 6 (string 1 is --app-name), not " + value);
  const int n = value[0] - '1';
  if (o.StringGiven[n]) throw EUsage("--string " + value.substr(0, 1) + " is given twice");
  o.Strings[n] = value.substr(2);
  o.StringGiven[n] = true;
}

}  // namespace

TBuildOptions ParseBuildArgs(const std::vector<std::string>& CommandLine) {
  TBuildOptions o;
  bool haveLevel = false;
  bool windows = false;
  std::string arch;
  // The arguments of an arguments file take the place of --args-from FILE; those before
  // FileEnd came from one.
  std::vector<std::string> Args = CommandLine;
  size_t fileEnd = 0;
  for (size_t i = 0; i < Args.size(); ++i) {
    // "--name=value" stands for "--name value", for every option that takes a value.
    std::string a = Args[i];
    std::optional<std::string> given;
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      given = a.substr(a.find('=') + 1);
      a.resize(a.find('='));
      if (IsOneOf(a, Flags)) throw EUsage(a + " takes no value, not " + Args[i]);
      if (!IsOneOf(a, ValueOptions)) throw EUsage("unknown argument " + Args[i]);
    }
    if (a == "--help" || a == "-h") {
      TBuildOptions help;
      help.Help = true;
      return help;
    }
    auto value = [&]() -> const std::string& {
      if (given) return *given;
      if (i + 1 >= Args.size()) throw EUsage(a + " needs a value");
      return Args[++i];
    };
    auto once = [&](std::string& field) {
      if (!field.empty()) throw EUsage(a + " is given twice");
      field = value();
      if (field.empty()) throw EUsage(a + " needs a value that is not empty");
    };
    if (a == "--args-from") {
      if (i < fileEnd) throw EUsage("--args-from in an arguments file: it names no further file");
      const std::string path = value();
      if (path.empty()) throw EUsage("--args-from needs a value that is not empty");
      const std::vector<std::string> read = ReadArgsFile(path);
      Args.insert(Args.begin() + static_cast<std::ptrdiff_t>(i) + 1, read.begin(), read.end());
      fileEnd = i + 1 + read.size();
    } else if (a == "-o" || a == "--output") {
      once(o.Out);
    } else if (a == "--app-name") {
      if (o.StringGiven[0]) throw EUsage("--app-name is given twice");
      o.Strings[0] = value();
      o.StringGiven[0] = true;
    } else if (a == "--setup") {
      once(o.Setup);
    } else if (a == "--files") {
      once(o.Files);
    } else if (a == "--file-data") {
      once(o.FileData);
    } else if (a == "--string") {
      SetString(o, value());
    } else if (a == "--no-prompt") {
      o.NoPrompt = true;
    } else if (a == "--stub") {
      once(o.Stub);
    } else if (a == "--windows") {
      windows = true;
      o.StubName = WindowsStubName;
    } else if (a == "--stub-arch") {
      once(arch);
      o.StubName = StubNameForArch(arch);
      if (o.StubName.empty()) throw EUsage("--stub-arch takes one of " + KnownStubArchs() + ", not " + arch);
    } else if (a == "--level") {
      const std::string& v = value();
      if (haveLevel) throw EUsage("--level is given twice");
      if (v.size() != 1 || v[0] < '0' || v[0] > '9') throw EUsage("--level takes a number from 0 to 9, not " + v);
      o.Level = v[0] - '0';
      haveLevel = true;
    } else if (a == "--stored-header") {
      o.StoredHeader = true;
    } else if (a == "--icon") {
      once(o.Identity.Icon);
    } else if (a == "--product-name" || a == "--company" || a == "--description" || a == "--product-version" ||
               a == "--copyright" || a == "--original-filename") {
      TIdentityOptions& id = o.Identity;
      std::string& field = a == "--product-name"      ? id.ProductName
                           : a == "--company"         ? id.Company
                           : a == "--description"     ? id.Description
                           : a == "--product-version" ? id.ProductVersion
                           : a == "--copyright"       ? id.Copyright
                                                      : id.OriginalFilename;
      if (!field.empty()) throw EUsage(a + " is given twice");
      std::string text;
      once(text);
      SetText(a, field, text);
    } else if (a == "--file-version") {
      once(o.Identity.FileVersion);
      TVersionNumber n;
      if (!ParseVersionNumber(o.Identity.FileVersion, n))
        throw EUsage("--file-version takes A.B.C.D, four numbers from 0 to 65535, not " + o.Identity.FileVersion);
    } else if (a == "--allow-any-setup") {
      o.AllowAnySetup = true;
    } else {
      throw EUsage("unknown argument " + a);
    }
  }
  if (o.Out.empty()) throw EUsage("-o OUT is missing");
  if (!o.StringGiven[0]) throw EUsage("--app-name NAME is missing");
  if (!o.Files.empty() && !o.FileData.empty()) throw EUsage("--files and --file-data exclude each other");
  if (int(windows) + int(!o.Stub.empty()) + int(!arch.empty()) > 1)
    throw EUsage("--stub, --windows and --stub-arch exclude each other");
  if (o.Setup.empty()) {
    // demo-setup installs a tree, for the installed stubs it is installed with.
    if (o.Files.empty()) throw EUsage("--setup PROGRAM is missing");
    if (!o.Stub.empty() || !arch.empty())
      throw EUsage("--setup PROGRAM is missing: demo-setup is taken for --files with the installed loader or, with "
                   "--windows, loader.exe, not with " + std::string(arch.empty() ? "--stub" : "--stub-arch"));
    o.SetupName = windows ? WindowsDemoSetupName : PosixDemoSetupName;
  }
  // A stub given by --stub is known for what it is once it is read.
  if (o.Identity.Any() && !windows && o.Stub.empty())
    throw EUsage("--icon and the version options apply to a Windows stub: give --windows or --stub LOADER.exe");
  return o;
}

}  // namespace distpack
