// The loader starts this as
//   <temporary file> /SL <distribution file> <Offset0> <Offset1> [parameters...]
// and it copies the file-data area, which runs from Offset1 to the setup program, to the path
// that the parameter /OUT=PATH names.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::string out;
  for (int i = 5; i < argc; ++i)
    if (std::string(argv[i]).rfind("/OUT=", 0) == 0) out = argv[i] + 5;
  if (argc < 5 || std::string(argv[1]) != "/SL" || out.empty()) return 2;
  std::ifstream dist(argv[2], std::ios::binary);
  // The 40-byte offset table closes the file: a 12-byte identifier, TotalSize, OffsetEXE, ...
  unsigned char f[4] = {};
  dist.seekg(-40 + 16, std::ios::end);
  dist.read(reinterpret_cast<char*>(f), 4);
  const uint32_t offsetExe = f[0] | f[1] << 8 | f[2] << 16 | uint32_t{f[3]} << 24;
  const uint32_t offset1 = static_cast<uint32_t>(std::stol(argv[4]));  // signed 32-bit in decimal
  if (!dist || offsetExe < offset1) return 3;
  std::vector<char> data(offsetExe - offset1);
  dist.seekg(offset1);
  dist.read(data.data(), static_cast<std::streamsize>(data.size()));
  std::ofstream copy(out, std::ios::binary);
  copy.write(data.data(), static_cast<std::streamsize>(data.size()));
  copy.close();
  return dist && copy ? 0 : 3;
}
