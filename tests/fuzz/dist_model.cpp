#include "tests/fuzz/dist_model.h"

#include <algorithm>
#include <cstring>

#include "payload/format.h"
#include "tests/fuzz/fuzz_support.h"
#include "writer/zlib_stream.h"

namespace fuzz {

namespace {

template <class T>
void OverrideIfDiffers(std::optional<T>& Override, T Found, T Computed) {
  if (Found != Computed) Override = Found;
}

void ParseBlocks(const uint8_t* Data, uint64_t Pos, uint64_t End, TDistModel& Model) {
  while (End - Pos >= DataBlockHeaderSize) {
    const uint8_t* raw = Data + Pos;
    const TDataBlockHeader h = DecodeDataBlockHeader(raw);
    const uint64_t body = h.BodySize();
    if (body > End - Pos - DataBlockHeaderSize) break;
    const uint8_t* at = raw + DataBlockHeaderSize;
    TBlockModel b;
    writer::TBlockPlan& p = b.Plan;
    p.Stored = h.Stored();
    if (p.Stored) {
      p.Content.assign(at, at + body);
    } else {
      TInflated in = InflateBytes(at, body, MaxModelBlock);
      p.Content = std::move(in.Out);
      p.Stream = TBytes(at, at + body);
      b.StreamSound = in.Sound();
    }
    OverrideIfDiffers(p.UncompressedSize, h.UncompressedSize, static_cast<uint32_t>(p.Content.size()));
    OverrideIfDiffers(p.DataAdler, h.DataAdler, writer::Adler32(p.Content));
    OverrideIfDiffers(p.HeaderAdler, h.HeaderAdler, ComputeHeaderAdler(raw));
    Model.Blocks.push_back(std::move(b));
    Pos += DataBlockHeaderSize + body;
  }
  Model.SetupTail.assign(Data + Pos, Data + End);
}

}  // namespace

bool Parse(const uint8_t* Data, size_t Size, TDistModel& Model) {
  Model = TDistModel();
  if (Size < OffsetTableSize || Size > Max32) return false;
  const uint64_t t = Size - OffsetTableSize;
  const TOffsetTable table = DecodeOffsetTable(Data + t);
  if (std::memcmp(table.ID, OffsetTableID, sizeof OffsetTableID) != 0) return false;
  if (table.Offset1 > t || table.OffsetEXE > t || table.Offset0 > t) return false;

  // The regions in the order they lie, the writer's order where two begin at one position;
  // each runs to where the next begins.
  struct TPlace {
    writer::TRegion Region;
    uint64_t At;
  };
  std::vector<TPlace> places = {{writer::TRegion::FileData, table.Offset1},
                                {writer::TRegion::SetupProgram, table.OffsetEXE},
                                {writer::TRegion::SetupData, table.Offset0}};
  std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) { return a.At < b.At; });
  writer::TDistPlan& plan = Model.Plan;
  plan.Order.clear();
  plan.Stub.assign(Data, Data + places[0].At);
  for (size_t i = 0; i < places.size(); ++i) {
    const uint64_t at = places[i].At, end = i + 1 < places.size() ? places[i + 1].At : t;
    plan.Order.push_back(places[i].Region);
    switch (places[i].Region) {
      case writer::TRegion::FileData:
        plan.FileData.assign(Data + at, Data + end);
        break;
      case writer::TRegion::SetupProgram: {
        TInflated in = InflateBytes(Data + at, end - at, MaxModelProgram);
        plan.SetupProgram = std::move(in.Out);
        plan.SetupStream = TBytes(Data + at, Data + end);
        Model.ProgramStreamSound = in.Sound();
        break;
      }
      case writer::TRegion::SetupData: {
        const uint64_t idEnd = std::min<uint64_t>(end, at + SetupDataIDSize);
        if (idEnd - at != SetupDataIDSize || std::memcmp(Data + at, SetupDataID, SetupDataIDSize) != 0)
          plan.SetupDataID = TBytes(Data + at, Data + idEnd);
        ParseBlocks(Data, idEnd, end, Model);
        break;
      }
    }
  }
  OverrideIfDiffers(plan.TotalSize, table.TotalSize, static_cast<uint32_t>(Size));
  OverrideIfDiffers(plan.CompressedSizeEXE, table.CompressedSizeEXE, static_cast<uint32_t>(plan.SetupStream->size()));
  OverrideIfDiffers(plan.UncompressedSizeEXE, table.UncompressedSizeEXE, static_cast<uint32_t>(plan.SetupProgram.size()));
  OverrideIfDiffers(plan.AdlerEXE, table.AdlerEXE, writer::Adler32(plan.SetupProgram));
  return true;
}

TBytes Encode(const TDistModel& Model) {
  writer::TDistPlan plan = Model.Plan;
  plan.Blocks.clear();
  for (const TBlockModel& b : Model.Blocks) plan.Blocks.push_back(writer::EncodeDataBlock(b.Plan));
  if (!Model.SetupTail.empty()) plan.Blocks.push_back(Model.SetupTail);
  return writer::BuildDistribution(plan);
}

void Heal(TDistModel& Model) {
  writer::TDistPlan& p = Model.Plan;
  p.TableID.reset();
  p.TotalSize.reset();
  p.OffsetEXE.reset();
  p.CompressedSizeEXE.reset();
  p.UncompressedSizeEXE.reset();
  p.AdlerEXE.reset();
  p.Offset0.reset();
  p.Offset1.reset();
  p.SetupDataID.reset();
  p.Trailer.clear();
  if (!Model.ProgramStreamSound) p.SetupStream.reset();
  for (TBlockModel& b : Model.Blocks) {
    writer::TBlockPlan& bp = b.Plan;
    bp.HeaderAdler.reset();
    bp.CompressedSize.reset();
    bp.UncompressedSize.reset();
    bp.DataAdler.reset();
    if (!b.StreamSound) bp.Stream.reset();
    if (bp.Stored) bp.Stream.reset();
  }
  Model.SetupTail.clear();
}

}  // namespace fuzz
