#include "tests/fuzz/dist_mutator.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "payload/format.h"
#include "tests/fuzz/header_mutator.h"
#include "tests/fuzz/manifest_mutator.h"
#include "tools/common/manifest.h"
#include "writer/zlib_stream.h"

namespace fuzz {

namespace {

// The manifest blocks: from the second block on, as many as the first of them announces.
size_t ManifestBlockCount(const TDistModel& Model) {
  if (Model.Blocks.size() < 2) return 0;
  const TBytes& first = Model.Blocks[1].Plan.Content;
  if (!manifest::IsManifestBlock(first.data(), first.size())) return 0;
  manifest::TPreamble p;
  manifest::detail::DecodePreamble(first.data(), first.size(), p);
  return std::clamp<size_t>(p.BlockCount, 1, Model.Blocks.size() - 1);
}

bool IsManifestBlock(const TDistModel& Model, size_t Index) {
  return Index >= 1 && Index <= ManifestBlockCount(Model);
}

// The manifest made to agree with the file data; left as it is when it does not decode.
void MendManifestOf(TDistModel& Model) {
  const size_t count = ManifestBlockCount(Model);
  if (count == 0) return;
  std::vector<const TBytes*> blocks;
  for (size_t i = 1; i <= count; ++i) blocks.push_back(&Model.Blocks[i].Plan.Content);
  manifest::TPreamble preamble;
  std::vector<manifest::TEntry> entries;
  if (!DecodeManifest(blocks, preamble, entries)) return;
  std::vector<TBlockModel> mended;
  for (TBytes& content : MendManifest(std::move(entries), Model.Plan.FileData)) {
    TBlockModel b;
    b.Plan.Content = std::move(content);
    b.Plan.Stored = Model.Blocks[1].Plan.Stored;
    mended.push_back(std::move(b));
  }
  Model.Blocks.erase(Model.Blocks.begin() + 1, Model.Blocks.begin() + 1 + static_cast<ptrdiff_t>(count));
  Model.Blocks.insert(Model.Blocks.begin() + 1, mended.begin(), mended.end());
}

// A stream that the reader must refuse or look past: cut short, with bytes behind its end,
// asking for a preset dictionary, or with damaged bytes.
TBytes DamagedStream(const TBytes& Content, TBytes Stream, int Level, TMutation& M) {
  switch (M.Below(4)) {
    case 0:
      Stream.resize(M.Below(static_cast<uint32_t>(Stream.size())));
      break;
    case 1: {
      const TBytes more = M.Fresh(16);
      Stream.insert(Stream.end(), more.begin(), more.end());
      break;
    }
    case 2:
      Stream = writer::ZlibCompress(Content, Level, "a preset dictionary");
      break;
    default:
      M.Bytes(Stream, 4);
      break;
  }
  return Stream;
}

void MutateBlockContent(TDistModel& Model, TMutation& M) {
  if (Model.Blocks.empty()) {
    Model.Blocks.emplace_back();
    Model.Blocks[0].Plan.Content = writer::EncodeSetupHeader({});
    return;
  }
  const size_t i = M.OneIn(2) ? 0 : M.Below(static_cast<uint32_t>(Model.Blocks.size()));
  TBlockModel& b = Model.Blocks[i];
  if (i == 0) {
    MutateSetupHeader(b.Plan.Content, M);
  } else if (IsManifestBlock(Model, i)) {
    MutateManifestBlock(b.Plan.Content, i == 1, M);
  } else {
    M.Bytes(b.Plan.Content, 256);
  }
  b.Plan.Stream.reset();
}

void MutateBlockForm(TDistModel& Model, TMutation& M) {
  if (Model.Blocks.empty()) return;
  writer::TBlockPlan& p = Model.Blocks[M.Below(static_cast<uint32_t>(Model.Blocks.size()))].Plan;
  if (M.OneIn(2))
    p.Stored = !p.Stored;
  else
    p.Level = static_cast<int>(M.Below(10));
  p.Stream.reset();
}

void MutateBlockList(TDistModel& Model, TMutation& M) {
  std::vector<TBlockModel>& blocks = Model.Blocks;
  const auto n = static_cast<uint32_t>(blocks.size());
  // Mostly the setup header stays first and in place.
  auto place = [&](uint32_t count) { return count > 1 && !M.OneIn(8) ? 1 + M.Below(count - 1) : M.Below(count); };
  const uint32_t i = place(n), j = M.Below(n);
  switch (M.Pick({n > 0 ? 2u : 0u, n > 1 ? 2u : 0u, n > 2 ? 1u : 0u, 2})) {
    case 0:
      blocks.insert(blocks.begin() + place(n + 1), blocks[j]);
      break;
    case 1:
      blocks.erase(blocks.begin() + i);
      break;
    case 2:
      std::swap(blocks[i], blocks[place(n)]);
      break;
    default: {
      TBlockModel b;
      b.Plan.Content = M.OneIn(4) ? TBytes() : M.Fresh(64);
      b.Plan.Stored = M.OneIn(2);
      blocks.insert(blocks.begin() + place(n + 1), std::move(b));
      break;
    }
  }
}

void DamageBlockStream(TDistModel& Model, TMutation& M) {
  std::vector<size_t> compressed;
  for (size_t i = 0; i < Model.Blocks.size(); ++i)
    if (!Model.Blocks[i].Plan.Stored) compressed.push_back(i);
  if (compressed.empty()) return;
  TBlockModel& b = Model.Blocks[compressed[M.Below(static_cast<uint32_t>(compressed.size()))]];
  writer::TBlockPlan& p = b.Plan;
  p.Stream = DamagedStream(p.Content, p.Stream ? *p.Stream : writer::ZlibCompress(p.Content, p.Level), p.Level, M);
  b.StreamSound = false;
}

void MutateSetupProgram(TDistModel& Model, TMutation& M) {
  writer::TDistPlan& p = Model.Plan;
  switch (M.Pick({6, 1, 1, 1, 2})) {
    case 0:
      M.Bytes(p.SetupProgram, 256);
      p.SetupStream.reset();
      break;
    case 1:
      p.SetupLevel = static_cast<int>(M.Below(10));
      p.SetupStream.reset();
      break;
    case 2:
      p.SetupProgram.clear();
      p.SetupStream.reset();
      break;
    case 3: {
      // More than one of the inflater's 32,000-byte output buffers.
      TBytes big(32000 + M.Below(40000));
      for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<uint8_t>(k * 7 + k / 251);
      p.SetupProgram = std::move(big);
      p.SetupStream.reset();
      break;
    }
    default:
      p.SetupStream = DamagedStream(p.SetupProgram,
                                    p.SetupStream ? *p.SetupStream : writer::ZlibCompress(p.SetupProgram, p.SetupLevel),
                                    p.SetupLevel, M);
      Model.ProgramStreamSound = false;
      break;
  }
}

void Step(TDistModel& Model, TMutation& M) {
  writer::TDistPlan& p = Model.Plan;
  switch (M.Pick({12, 3, 3, 1, 5, 2, 1, 1, 1, 1, 1})) {
    case 0: MutateBlockContent(Model, M); break;
    case 1: MutateBlockForm(Model, M); break;
    case 2: MutateBlockList(Model, M); break;
    case 3: DamageBlockStream(Model, M); break;
    case 4: MutateSetupProgram(Model, M); break;
    case 5:
      M.Bytes(p.FileData, 256);
      if (M.OneIn(2)) MendManifestOf(Model);
      break;
    case 6: M.Bytes(p.Stub, 16); break;
    case 7: std::swap(p.Order[M.Below(3)], p.Order[M.Below(3)]); break;
    case 8: {
      TBytes id = p.SetupDataID.value_or(TBytes(SetupDataID, SetupDataID + SetupDataIDSize));
      M.Bytes(id, 2);
      p.SetupDataID = std::move(id);
      break;
    }
    case 9: Model.SetupTail = M.Fresh(40); break;
    default: p.Trailer = M.Fresh(8); break;
  }
}

// Damage that only the written file can carry: a field of the offset table or of a block
// header (whose HeaderAdler is mostly made to match, so that the fields behind it are
// tested), a few bytes anywhere, or the file cut short.
void DamageWritten(TBytes& File, TMutation& M) {
  if (File.size() < OffsetTableSize) return;
  uint8_t* table = File.data() + File.size() - OffsetTableSize;
  const TOffsetTable t = DecodeOffsetTable(table);
  switch (M.Pick({4, 4, 1, 1})) {
    case 0: {
      namespace f = offset_table_field;
      static constexpr uint32_t Fields[] = {f::TotalSize, f::OffsetEXE, f::CompressedSizeEXE, f::UncompressedSizeEXE,
                                            f::AdlerEXE,  f::Offset0,   f::Offset1,           f::ID};
      const uint32_t at = Fields[M.Below(sizeof Fields / sizeof Fields[0])];
      const auto size = static_cast<uint32_t>(File.size());
      PutLE32(table + at, M.Word(GetLE32(table + at), {size, size - OffsetTableSize, t.OffsetEXE, t.Offset0, t.Offset1,
                                                       t.OffsetEXE + t.CompressedSizeEXE, t.UncompressedSizeEXE}));
      break;
    }
    case 1: {
      // Walk to one of the blocks behind SetupDataID.
      uint64_t at = uint64_t{t.Offset0} + SetupDataIDSize;
      const uint64_t end = File.size() - OffsetTableSize;
      for (uint32_t skip = M.Below(4); skip > 0 && end - std::min(at, end) >= DataBlockHeaderSize; --skip)
        at += DataBlockHeaderSize + DecodeDataBlockHeader(File.data() + at).BodySize();
      if (at > end || end - at < DataBlockHeaderSize) return;
      uint8_t* h = File.data() + at;
      const TDataBlockHeader found = DecodeDataBlockHeader(h);
      namespace f = data_block_field;
      static constexpr uint32_t Fields[] = {f::HeaderAdler, f::CompressedSize, f::UncompressedSize, f::DataAdler};
      const uint32_t field = Fields[M.Below(4)];
      PutLE32(h + field, M.Word(GetLE32(h + field), {found.UncompressedSize, found.CompressedSize, MaxBlockContent,
                                                     MaxBlockContent + 1, StoredBlockMarker}));
      if (field != f::HeaderAdler && !M.OneIn(4)) PutLE32(h + f::HeaderAdler, ComputeHeaderAdler(h));
      break;
    }
    case 2: {
      const size_t at = M.Below(static_cast<uint32_t>(File.size()));
      TBytes piece(File.begin() + at, File.begin() + std::min(File.size(), at + 8));
      M.Bytes(piece, 0);
      std::copy(piece.begin(), piece.begin() + std::min(piece.size(), File.size() - at), File.begin() + at);
      break;
    }
    default:
      File.resize(M.Below(static_cast<uint32_t>(File.size())));
      break;
  }
}

size_t Emit(const TBytes& File, uint8_t* Out, size_t MaxOutSize) {
  if (File.empty() || File.size() > MaxOutSize) return 0;
  std::memcpy(Out, File.data(), File.size());
  return File.size();
}

}  // namespace

void MutateModel(TDistModel& Model, TMutation& M) {
  // Mostly every damage inherited from the input is healed first, so that an input carries
  // one fresh damage at most; now and then damage piles up.
  if (!M.OneIn(8)) {
    Heal(Model);
    if (!M.OneIn(4)) {
      if (Model.Blocks.empty()) Model.Blocks.emplace_back();
      MendSetupHeader(Model.Blocks[0].Plan.Content);
    }
    if (M.OneIn(2)) MendManifestOf(Model);
  }
  for (uint32_t steps = M.OneIn(3) ? 2 + M.Below(2) : 1; steps > 0; --steps) Step(Model, M);
}

size_t MutateDistribution(uint8_t* Data, size_t Size, size_t MaxSize, unsigned Seed, TByteMutator Bytes) {
  if (PlainMutation()) return Bytes(Data, Size, MaxSize);
  TMutation m(Seed, Bytes);
  TDistModel model;
  if (m.OneIn(16) || !Parse(Data, Size, model)) return Bytes(Data, Size, MaxSize);
  try {
    MutateModel(model, m);
    TBytes file = Encode(model);
    if (m.OneIn(8)) DamageWritten(file, m);
    if (const size_t n = Emit(file, Data, MaxSize)) return n;
  } catch (const std::exception&) {
    // A part grew beyond what the formats hold: mutate the bytes instead.
  }
  return Bytes(Data, Size, MaxSize);
}

size_t CrossOverDistributions(const uint8_t* A, size_t ASize, const uint8_t* B, size_t BSize, uint8_t* Out,
                              size_t MaxOutSize, unsigned Seed, TByteMutator Bytes) {
  if (PlainMutation()) return 0;
  TDistModel a, b;
  if (!Parse(A, ASize, a) || !Parse(B, BSize, b)) return 0;
  TMutation m(Seed, Bytes);
  Heal(a);
  Heal(b);
  switch (m.Below(5)) {
    case 0:
      a.Plan.SetupProgram = b.Plan.SetupProgram;
      a.Plan.SetupStream = b.Plan.SetupStream;
      a.ProgramStreamSound = b.ProgramStreamSound;
      break;
    case 1:
      if (b.Blocks.empty()) return 0;
      a.Blocks.insert(a.Blocks.begin() + m.Below(static_cast<uint32_t>(a.Blocks.size()) + 1),
                      b.Blocks[m.Below(static_cast<uint32_t>(b.Blocks.size()))]);
      break;
    case 2:
      if (a.Blocks.empty() || b.Blocks.empty()) return 0;
      a.Blocks[0] = b.Blocks[0];
      break;
    case 3:
      // The file data with its manifest: every block behind the setup header.
      a.Plan.FileData = b.Plan.FileData;
      if (!a.Blocks.empty()) a.Blocks.resize(1);
      if (!b.Blocks.empty()) a.Blocks.insert(a.Blocks.end(), b.Blocks.begin() + 1, b.Blocks.end());
      break;
    default:
      a.Plan.Stub = b.Plan.Stub;
      break;
  }
  try {
    return Emit(Encode(a), Out, MaxOutSize);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace fuzz
