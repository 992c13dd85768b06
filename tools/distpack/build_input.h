// What `distpack build` reads: each input opened once, known by what was opened (its device,
// inode and size), read to the end, and refused by role and name when it cannot be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/pe_image.h"
#include "tools/common/input_files.h"
#include "tools/distpack/dist_builder.h"
#include "tools/distpack/tree_scan.h"

namespace distpack {

class TInput {
 public:
  // The regular file at Path, a name the user gave (links followed); Role says what it is for
  // messages ("the stub"). Throws ERefused.
  TInput(const std::string& Path, const std::string& Role);
  // A file of the packed tree that the tree's reader opened.
  TInput(tool_os::TInputFile File, const std::string& Path, const std::string& Role);
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  std::string Describe() const { return Role + " " + Path; }
  const tool_os::TFileId& Id() const { return File.Id(); }
  uint64_t Size() const { return File.Id().Size; }

  // Up to Count bytes; 0 at the end. Throws ERefused.
  size_t Read(uint8_t* Buffer, size_t Count);
  // The Count bytes at Pos, which lie within Size; throws ERefused.
  void ReadAt(uint64_t Pos, uint8_t* Buffer, size_t Count);
  std::vector<uint8_t> Tail(size_t Count);
  // For the PE and ELF readers; Size fits 32 bits.
  TImageBytes Image();
  // The first ImageHeadSize bytes (all of a shorter file), which tell what kind of program it
  // is; valid while this input lives.
  TImageBytes Head();

 private:
  std::string Path, Role;
  tool_os::TInputFile File;
  std::vector<uint8_t> HeadBytes;
};

// Hands the whole input to Each, one chunk at a time; throws ERefused when it has not the size
// it had when it was opened.
template <class F>
void Pass(TInput& In, std::vector<uint8_t>& Chunk, F&& Each) {
  uint64_t total = 0;
  for (;;) {
    const size_t got = In.Read(Chunk.data(), Chunk.size());
    if (got == 0) break;
    Each(Chunk.data(), got);
    total += got;
  }
  if (total != In.Size()) throw ERefused(In.Describe() + " changed while it was being packed");
}

// OUT must not be any of the inputs, nor the packed files or links of Tree: the distribution file would
// replace it. OUT is that input when the name, or what a link there leads to, is the same file
// (device and inode): a hard link or a symbolic link to it, or a path to it through "..". A name
// with nothing there is none of them. Throws ERefused naming both.
void RefuseOutputAmongInputs(const std::string& Out, const std::vector<const TInput*>& Inputs, const TPackedTree& Tree);

}  // namespace distpack
