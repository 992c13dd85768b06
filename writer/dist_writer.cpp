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

TBytes ZlibCompress(const TBytes& data, int level, const std::string& dictionary) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (deflateInit(&s, level) != Z_OK) throw std::runtime_error("deflateInit failed");
  if (!dictionary.empty() &&
      deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size())) != Z_OK) {
    deflateEnd(&s);
    throw std::runtime_error("deflateSetDictionary failed");
  }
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

TBytes EncodeDataBlock(const TBlockPlan& plan) {
  TBytes body = plan.Stream ? *plan.Stream : (plan.Stored ? plan.Content : ZlibCompress(plan.Content, plan.Level));
  uint32_t compressedSize =
      plan.CompressedSize.value_or(plan.Stored ? 0xFFFFFFFFu : Checked32(body.size(), "a block's stream"));
  TBytes fields;
  Put32(fields, compressedSize);
  Put32(fields, plan.UncompressedSize.value_or(Checked32(plan.Content.size(), "a block's content")));
  Put32(fields, plan.DataAdler.value_or(Adler32(plan.Content)));
  TBytes out;
  Put32(out, plan.HeaderAdler.value_or(Adler32(fields)));
  Append(out, fields);
  Append(out, body);
  return out;
}

TBytes EncodeSetupHeader(const THeaderPlan& plan) {
  TBytes out;
  for (const std::string& s : plan.Strings) {
    Put32(out, Checked32(s.size(), "a header string"));
    out.insert(out.end(), s.begin(), s.end());
  }
  if (plan.Fixed) {
    Append(out, *plan.Fixed);
  } else {
    TBytes fixed(38, 0);
    fixed[36] = plan.DisableStartupPrompt ? 1 : 0;
    Append(out, fixed);
  }
  return out;
}

TBytes BuildDistribution(const TDistPlan& plan, TLayout* layout) {
  TBytes file = plan.Stub;
  TBytes stream = plan.SetupStream ? *plan.SetupStream : ZlibCompress(plan.SetupProgram, plan.SetupLevel);
  TBytes setupData = plan.SetupDataID ? *plan.SetupDataID : TBytes(kSetupDataID, kSetupDataID + 8);
  for (const TBytes& b : plan.Blocks) Append(setupData, b);

  TLayout l{};
  for (TRegion r : plan.Order) {
    uint32_t at = Checked32(file.size(), "a region's position");
    switch (r) {
      case TRegion::FileData: l.Offset1 = at; Append(file, plan.FileData); break;
      case TRegion::SetupProgram: l.OffsetEXE = at; Append(file, stream); break;
      case TRegion::SetupData: l.Offset0 = at; Append(file, setupData); break;
    }
  }
  l.OffsetEXE = plan.OffsetEXE.value_or(l.OffsetEXE);
  l.Offset0 = plan.Offset0.value_or(l.Offset0);
  l.Offset1 = plan.Offset1.value_or(l.Offset1);
  l.CompressedSizeEXE = plan.CompressedSizeEXE.value_or(Checked32(stream.size(), "the setup program's stream"));
  l.UncompressedSizeEXE =
      plan.UncompressedSizeEXE.value_or(Checked32(plan.SetupProgram.size(), "the setup program"));
  l.AdlerEXE = plan.AdlerEXE.value_or(Adler32(plan.SetupProgram));
  l.TotalSize = plan.TotalSize.value_or(Checked32(file.size() + 40, "the distribution file"));

  Append(file, EncodeOffsetTable(l, plan.TableID ? &*plan.TableID : nullptr));
  Append(file, plan.Trailer);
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

TDistPlan SimpleDistribution(TBytes stub, TBytes setupProgram, const std::string& appName, bool disablePrompt) {
  TDistPlan plan;
  plan.Stub = std::move(stub);
  plan.SetupProgram = std::move(setupProgram);
  THeaderPlan header;
  header.Strings[0] = appName;
  header.DisableStartupPrompt = disablePrompt;
  TBlockPlan block;
  block.Content = EncodeSetupHeader(header);
  plan.Blocks.push_back(EncodeDataBlock(block));
  return plan;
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
