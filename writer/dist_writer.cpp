#include "writer/dist_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

#include "zlib.h"

namespace writer {

namespace {

const uint8_t kOffsetTableID[12] = {'m', 'K', 'z', 'W', 'b', 'G', '0', '2', 0x87, 'e', 'V', 'x'};
const uint8_t kSetupDataID[8] = {'q', '1', '1', '1', '-', '1', '6', 0x1A};

void Put32(TBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Append(TBytes& out, const TBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

uint32_t Checked32(size_t v, const char* what) {
  if (v > 0xFFFFFFFFu) throw std::runtime_error(std::string(what) + " does not fit 32 bits");
  return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t Adler32(const TBytes& data) {
  uLong a = adler32(0L, Z_NULL, 0);
  const uint8_t* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    uInt n = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    a = adler32(a, p, n);
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(a);
}

TBytes ZlibCompress(const TBytes& data, int level) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (deflateInit(&s, level) != Z_OK) throw std::runtime_error("deflateInit failed");
  TBytes out(deflateBound(&s, data.size()));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(s.total_out);
  return out;
}

TBytes EncodeDataBlock(const TBlockSpec& spec) {
  TBytes body = spec.Stream ? *spec.Stream : (spec.Stored ? spec.Content : ZlibCompress(spec.Content, spec.Level));
  uint32_t compressedSize =
      spec.CompressedSize.value_or(spec.Stored ? 0xFFFFFFFFu : Checked32(body.size(), "a block's stream"));
  TBytes fields;
  Put32(fields, compressedSize);
  Put32(fields, spec.UncompressedSize.value_or(Checked32(spec.Content.size(), "a block's content")));
  Put32(fields, spec.DataAdler.value_or(Adler32(spec.Content)));
  TBytes out;
  Put32(out, spec.HeaderAdler.value_or(Adler32(fields)));
  Append(out, fields);
  Append(out, body);
  return out;
}

TBytes EncodeSetupHeader(const THeaderSpec& spec) {
  TBytes out;
  for (const std::string& s : spec.Strings) {
    Put32(out, Checked32(s.size(), "a header string"));
    out.insert(out.end(), s.begin(), s.end());
  }
  if (spec.Fixed) {
    Append(out, *spec.Fixed);
  } else {
    TBytes fixed(38, 0);
    fixed[36] = spec.DisableStartupPrompt ? 1 : 0;
    Append(out, fixed);
  }
  return out;
}

TBytes BuildDistribution(const TDistSpec& spec, TLayout* layout) {
  TBytes file = spec.Stub;
  TBytes stream = spec.SetupStream ? *spec.SetupStream : ZlibCompress(spec.SetupProgram, spec.SetupLevel);
  TBytes setupData = spec.SetupDataID ? *spec.SetupDataID : TBytes(kSetupDataID, kSetupDataID + 8);
  for (const TBytes& b : spec.Blocks) Append(setupData, b);

  TLayout l{};
  for (TRegion r : spec.Order) {
    uint32_t at = Checked32(file.size(), "a region's position");
    switch (r) {
      case TRegion::FileData: l.Offset1 = at; Append(file, spec.FileData); break;
      case TRegion::SetupProgram: l.OffsetEXE = at; Append(file, stream); break;
      case TRegion::SetupData: l.Offset0 = at; Append(file, setupData); break;
    }
  }
  l.OffsetEXE = spec.OffsetEXE.value_or(l.OffsetEXE);
  l.Offset0 = spec.Offset0.value_or(l.Offset0);
  l.Offset1 = spec.Offset1.value_or(l.Offset1);
  l.CompressedSizeEXE = spec.CompressedSizeEXE.value_or(Checked32(stream.size(), "the setup program's stream"));
  l.UncompressedSizeEXE =
      spec.UncompressedSizeEXE.value_or(Checked32(spec.SetupProgram.size(), "the setup program"));
  l.AdlerEXE = spec.AdlerEXE.value_or(Adler32(spec.SetupProgram));
  l.TotalSize = spec.TotalSize.value_or(Checked32(file.size() + 40, "the distribution file"));

  Append(file, EncodeOffsetTable(l, spec.TableID ? &*spec.TableID : nullptr));
  Append(file, spec.Trailer);
  if (layout != nullptr) *layout = l;
  return file;
}

TBytes EncodeOffsetTable(const TLayout& l, const TBytes* tableID) {
  TBytes table = tableID != nullptr ? *tableID : OffsetTableIDBytes();
  for (uint32_t v : {l.TotalSize, l.OffsetEXE, l.CompressedSizeEXE, l.UncompressedSizeEXE, l.AdlerEXE, l.Offset0,
                     l.Offset1})
    Put32(table, v);
  return table;
}

TBytes OffsetTableIDBytes() { return TBytes(kOffsetTableID, kOffsetTableID + sizeof kOffsetTableID); }
TBytes SetupDataIDBytes() { return TBytes(kSetupDataID, kSetupDataID + sizeof kSetupDataID); }

TDistSpec SimpleDistribution(TBytes stub, TBytes setupProgram, const std::string& appName, bool disablePrompt) {
  TDistSpec spec;
  spec.Stub = std::move(stub);
  spec.SetupProgram = std::move(setupProgram);
  THeaderSpec header;
  header.Strings[0] = appName;
  header.DisableStartupPrompt = disablePrompt;
  TBlockSpec block;
  block.Content = EncodeSetupHeader(header);
  spec.Blocks.push_back(EncodeDataBlock(block));
  return spec;
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const TBytes& data, bool executable) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  if (executable && ::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make executable " + path);
}

}  // namespace writer
