#include "tools/distpack/build_input.h"

#include <algorithm>

#include "payload/image_machine.h"

namespace distpack {

using tool_os::EFileError;

TInput::TInput(const std::string& path, const std::string& role) : Path(path), Role(role) {
  try {
    File = tool_os::TInputFile::Open(path);
  } catch (const EFileError& e) {
    throw ERefused("cannot read " + Describe() + ": " + e.what());
  }
  if (File.Id().Kind != tool_os::TEntryKind::File) throw ERefused("cannot read " + Describe() + ": it is not a regular file");
}

TInput::TInput(tool_os::TInputFile file, const std::string& path, const std::string& role)
    : Path(path), Role(role), File(std::move(file)) {}

size_t TInput::Read(uint8_t* buffer, size_t n) {
  try {
    return File.Read(buffer, n);
  } catch (const EFileError& e) {
    throw ERefused("cannot read " + Describe() + ": " + e.what());
  }
}

void TInput::ReadAt(uint64_t pos, uint8_t* buffer, size_t n) {
  try {
    File.ReadAt(pos, buffer, n);
  } catch (const EFileError& e) {
    throw ERefused("cannot read " + Describe() + ": " + e.what());
  }
}

std::vector<uint8_t> TInput::Tail(size_t n) {
  std::vector<uint8_t> tail(n);
  ReadAt(Size() - n, tail.data(), n);
  return tail;
}

TImageBytes TInput::Image() {
  return {static_cast<uint32_t>(Size()),
          [](void* self, uint32_t pos, uint8_t* buffer, uint32_t n) { static_cast<TInput*>(self)->ReadAt(pos, buffer, n); },
          this};
}

TImageBytes TInput::Head() {
  HeadBytes.resize(static_cast<size_t>(std::min<uint64_t>(Size(), ImageHeadSize)));
  if (!HeadBytes.empty()) ReadAt(0, HeadBytes.data(), HeadBytes.size());
  return ImageBytesOf(HeadBytes.data(), static_cast<uint32_t>(HeadBytes.size()));
}

void RefuseOutputAmongInputs(const std::string& Out, const std::vector<const TInput*>& Inputs, const TPackedTree& Tree) {
  // The name itself and what it leads to; a name that cannot be looked at is no input either
  // (writing it fails later, naming it).
  std::vector<tool_os::TFileId> outs;
  for (bool follow : {false, true}) {
    try {
      if (auto id = tool_os::LookAt(Out, follow)) outs.push_back(*id);
    } catch (const EFileError&) {
    }
  }
  if (outs.empty()) return;
  auto isOut = [&](const tool_os::TFileId& id) {
    return std::any_of(outs.begin(), outs.end(), [&](const tool_os::TFileId& o) { return o.SameEntry(id); });
  };
  auto refuse = [&](const std::string& input) {
    throw ERefused("the output " + Out + " is the same file as " + input +
                   ": writing it would replace that input; give -o another file");
  };
  for (const TInput* in : Inputs)
    if (in != nullptr && isOut(in->Id())) refuse(in->Describe());
  TTreePath path;
  for (const TPackedEntry& e : Tree.Entries) {
    path.Enter(e.Depth, e.Name);
    if (e.Kind == manifest::TKind::File && isOut(e.Id)) refuse("the packed file " + Tree.Root + "/" + path.Path());
    // A packed link is the link itself: OUT renamed over it would replace it.
    if (e.Kind == manifest::TKind::Link && isOut(e.Id)) refuse("the packed link " + Tree.Root + "/" + path.Path());
  }
}

}  // namespace distpack
