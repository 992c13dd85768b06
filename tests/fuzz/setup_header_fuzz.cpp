// Fuzz target: any bytes as the content of the setup header's block. WalkSetupHeader walks
// them as they are; ReadSetupHeader reads them from a sound stored block around them. The
// record must hold exactly what the walk found (each string's bytes and the fixed part, the
// rest zero) when the content is sound, and the reader must refuse it otherwise, with the
// strings before the damage made and nothing else; nothing may stay allocated afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/fake/fake_host.h"
#include "host/file_services.h"
#include "payload/counted_str.h"
#include "payload/setup_header.h"
#include "runtime/exceptions.h"
#include "tests/fuzz/header_mutator.h"
#include "writer/dist_writer.h"

namespace {

const char Name[] = "/dist/header.bin";

bool Holds(const TCountedStr s, const uint8_t* text, uint32_t size) {
  return s != nullptr && CountedStrLength(s) == size && std::memcmp(s, text, size) == 0 && s[size] == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > Max32) return 0;
  const TSetupHeaderLayout l = WalkSetupHeader(data, static_cast<uint32_t>(size));

  TFakeHost host;
  THostScope scope(host);
  writer::TBlockPlan block;
  block.Content.assign(data, data + size);
  block.Stored = true;
  host.Files[Name] = writer::EncodeDataBlock(block);
  TFileChannel f;
  OpenForRead(f, TShortString(Name));
  TSetupHeader header;
  bool read = true;
  try {
    ReadSetupHeader(f, header);
  } catch (const Exception&) {
    read = false;
  }
  const uint32_t after = FilePosOf(f);
  CloseChannel(f);

  if (size > MaxBlockContent) {
    // The block reader's size test refuses it before anything is made.
    if (read) std::abort();
    for (const TCountedStr s : header.Strings)
      if (s != nullptr) std::abort();
  } else {
    if (read != (l.Fault == TSetupHeaderFault::None)) std::abort();
    const uint32_t made = read ? SetupHeaderStringCount : l.StringsFound;
    for (uint32_t i = 0; i < SetupHeaderStringCount; ++i) {
      const bool ok = i < made ? Holds(header.Strings[i], data + l.Strings[i].At, l.Strings[i].Size)
                               : header.Strings[i] == nullptr;
      if (!ok) std::abort();
    }
    if (read) {
      if (after != DataBlockHeaderSize + size) std::abort();
      for (uint32_t i = 0; i < SetupHeaderFixedSize; ++i)
        if (header.Fixed[i] != (i < l.Fixed.Size ? data[l.Fixed.At + i] : 0)) std::abort();
      const bool bit = l.Fixed.Size > DisableStartupPromptByte &&
                       (data[l.Fixed.At + DisableStartupPromptByte] & DisableStartupPromptBit) != 0;
      if (header.DisableStartupPrompt() != bit) std::abort();
    }
  }
  DisposeSetupHeader(header);
  if (host.LiveBufferBlocks != 0 || host.LiveZlibBlocks != 0) std::abort();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  if (fuzz::PlainMutation()) return LLVMFuzzerMutate(data, size, maxSize);
  fuzz::TMutation m(seed, LLVMFuzzerMutate);
  fuzz::TBytes content(data, data + size);
  fuzz::MutateSetupHeader(content, m);
  if (content.empty() || content.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, content.data(), content.size());
  return content.size();
}
