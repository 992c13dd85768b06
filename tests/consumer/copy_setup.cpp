// A setup program on the setup programs' library, in C++. The loader starts it as
//   <temporary file> /SL <distribution file> <Offset0> <Offset1> [parameters...]
// and it copies the file-data area to the path that the parameter /OUT=PATH names, and the
// setup header's strings and the content of every data block behind it, one line each, to
// PATH.header when /HEADER is given. It reads the very file the loader checked, a signed one
// as an unsigned one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "setup_program/setup_file.h"

int main(int argc, char** argv) {
  using namespace setup_program;
  try {
    const TSetupCommandLine commandLine = ParseSetupCommandLine(argc, argv);
    std::string out;
    bool header = false;
    for (const std::string& p : commandLine.Params) {
      if (p.rfind("/OUT=", 0) == 0) out = p.substr(5);
      if (p == "/HEADER") header = true;
    }
    if (out.empty()) return 2;
    std::unique_ptr<TSetupFile> file = TSetupFile::Open(commandLine);

    std::vector<char> data(file->FileDataSize());
    file->ReadFileData(0, data.data(), data.size());
    std::ofstream copy(out, std::ios::binary);
    copy.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (header) {
      std::ofstream lines(out + ".header", std::ios::binary);
      lines << (file->Origin() == TFileOrigin::HandedOver ? "handed over\n" : "by path\n");
      for (const std::string& s : file->Header().Strings) lines << s << "\n";
      TBlockInfo block;
      while (file->NextBlock(block)) {
        std::string content;
        file->ReadBlock([&](const uint8_t* p, size_t n) { content.append(reinterpret_cast<const char*>(p), n); });
        lines << "block " << block.Size << " " << content << "\n";
      }
    }
    copy.close();
    return copy ? 0 : 3;
  } catch (const ESetupProgramError& e) {
    std::fprintf(stderr, "copy-setup: %s\n", e.what());
    return 3;
  }
}
