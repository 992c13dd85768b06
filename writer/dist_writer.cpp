#include "writer/dist_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

#include "inflate/adler32.h"
#include "writer/dist_composer.h"

namespace writer {

namespace {

void Append(TBytes& Out, const uint8_t* Data, size_t Size) { Out.insert(Out.end(), Data, Data + Size); }
void Append(TBytes& Out, const TBytes& More) { Append(Out, More.data(), More.size()); }

}  // namespace

uint32_t Adler32(const TBytes& Data) { return Adler32Of(Data.data(), Data.size()); }

TBytes EncodeDataBlock(const TBlockPlan& Plan) {
  TBytes body = Plan.Stream ? *Plan.Stream : (Plan.Stored ? Plan.Content : ZlibCompress(Plan.Content, Plan.Level));
  TDataBlockHeader h;
  h.CompressedSize = Plan.CompressedSize.value_or(Plan.Stored ? StoredBlockMarker : Fit32(body.size(), "a block's stream"));
  h.UncompressedSize = Plan.UncompressedSize.value_or(Fit32(Plan.Content.size(), "a block's content"));
  h.DataAdler = Plan.DataAdler.value_or(Adler32(Plan.Content));
  TBytes out(DataBlockHeaderSize);
  EncodeDataBlockHeader(h, out.data());
  PutLE32(out.data() + data_block_field::HeaderAdler, Plan.HeaderAdler.value_or(ComputeHeaderAdler(out.data())));
  Append(out, body);
  return out;
}

TBytes EncodeSetupHeader(const THeaderPlan& Plan) {
  TBytes out;
  for (const std::string& s : Plan.Strings) {
    AppendLE32(out, Fit32(s.size(), "a header string"));
    out.insert(out.end(), s.begin(), s.end());
  }
  if (Plan.Fixed) {
    Append(out, *Plan.Fixed);
  } else {
    TBytes fixed(SetupHeaderFixedSize, 0);
    if (Plan.DisableStartupPrompt) fixed[DisableStartupPromptByte] = DisableStartupPromptBit;
    Append(out, fixed);
  }
  return out;
}

TBytes BuildDistribution(const TDistPlan& Plan, TOffsetTable* Table) {
  TBytes file;
  TDistComposer composer([&](const uint8_t* p, size_t n) { Append(file, p, n); });
  composer.Write(Plan.Stub);
  for (TRegion r : Plan.Order) {
    switch (r) {
      case TRegion::FileData:
        composer.BeginFileData();
        composer.Write(Plan.FileData);
        break;
      case TRegion::SetupProgram:
        if (Plan.SetupStream) {
          composer.WriteSetupStream(*Plan.SetupStream, Plan.SetupProgram);
        } else {
          composer.BeginSetupProgram(Plan.SetupLevel);
          composer.AddSetupProgram(Plan.SetupProgram.data(), Plan.SetupProgram.size());
          composer.EndSetupProgram();
        }
        break;
      case TRegion::SetupData:
        if (Plan.SetupDataID) {
          composer.BeginSetupData(Plan.SetupDataID->data(), Plan.SetupDataID->size());
        } else {
          composer.BeginSetupData();
        }
        for (const TBytes& b : Plan.Blocks) composer.Write(b);
        break;
    }
  }

  TOffsetTable t = composer.Table();
  if (Plan.TableID) {
    if (Plan.TableID->size() != sizeof t.ID) throw std::runtime_error("an offset table's ID has 12 bytes");
    std::copy(Plan.TableID->begin(), Plan.TableID->end(), t.ID);
  }
  t.TotalSize = Plan.TotalSize.value_or(t.TotalSize);
  t.OffsetEXE = Plan.OffsetEXE.value_or(t.OffsetEXE);
  t.CompressedSizeEXE = Plan.CompressedSizeEXE.value_or(t.CompressedSizeEXE);
  t.UncompressedSizeEXE = Plan.UncompressedSizeEXE.value_or(t.UncompressedSizeEXE);
  t.AdlerEXE = Plan.AdlerEXE.value_or(t.AdlerEXE);
  t.Offset0 = Plan.Offset0.value_or(t.Offset0);
  t.Offset1 = Plan.Offset1.value_or(t.Offset1);
  composer.WriteOffsetTable(t);
  composer.Write(Plan.Trailer);
  if (Table != nullptr) *Table = t;
  return file;
}

TDistPlan SimpleDistribution(TBytes Stub, TBytes SetupProgram, const std::string& AppName, bool DisablePrompt) {
  TDistPlan plan;
  plan.Stub = std::move(Stub);
  plan.SetupProgram = std::move(SetupProgram);
  THeaderPlan header;
  header.Strings[0] = AppName;
  header.DisableStartupPrompt = DisablePrompt;
  TBlockPlan block;
  block.Content = EncodeSetupHeader(header);
  plan.Blocks.push_back(EncodeDataBlock(block));
  return plan;
}

TBytes ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const TBytes& Data, bool Executable) {
  {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + Path);
    out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    if (!out) throw std::runtime_error("cannot write " + Path);
  }
  if (Executable && ::chmod(Path.c_str(), 0755) != 0) throw std::runtime_error("cannot make executable " + Path);
}

}  // namespace writer
