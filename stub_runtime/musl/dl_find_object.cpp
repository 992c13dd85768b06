// The unwinder of the system's libgcc (built against glibc) finds the unwind tables of a code
// address with glibc's _dl_find_object, and with nothing else. musl has no such function; this
// one answers it from the program headers that musl's dl_iterate_phdr reports (in a static
// program, the program's own), so that an exception thrown anywhere in the stub unwinds.
#include <link.h>
#include <stddef.h>
#include <stdint.h>

namespace {

// glibc's struct dl_find_object on x86-64 and aarch64 (no data-relative base, no entry count),
// the layout the unwinder was compiled against.
struct TDlFindObject {
  unsigned long long Flags;
  void* MapStart;
  void* MapEnd;
  struct link_map* LinkMap;
  void* EhFrame;  // the PT_GNU_EH_FRAME segment: the unwind tables' sorted index
  unsigned long long Reserved[7];
};
static_assert(sizeof(TDlFindObject) == 96, "the unwinder's layout of struct dl_find_object");

struct TSearch {
  uintptr_t Pc;
  bool Found;
  uintptr_t Start;
  uintptr_t End;
  uintptr_t EhFrame;
  uintptr_t Bias;
};

// Whether the object holds Pc in one of its loaded segments; if so, its extent and tables.
int Visit(struct dl_phdr_info* info, size_t /*size*/, void* data) {
  auto& search = *static_cast<TSearch*>(data);
  uintptr_t start = UINTPTR_MAX, end = 0, ehFrame = 0;
  bool holds = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    uintptr_t at = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_GNU_EH_FRAME) ehFrame = at;
    if (ph.p_type != PT_LOAD) continue;
    if (at < start) start = at;
    if (at + ph.p_memsz > end) end = at + ph.p_memsz;
    if (search.Pc >= at && search.Pc - at < ph.p_memsz) holds = true;
  }
  if (!holds) return 0;
  search = {search.Pc, true, start, end, ehFrame, info->dlpi_addr};
  return 1;
}

struct link_map FoundMap;

}  // namespace

// 0 and Result filled when Pc lies in a loaded object; -1 otherwise, Result untouched.
extern "C" int _dl_find_object(void* Pc, TDlFindObject* Result) {
  TSearch search{reinterpret_cast<uintptr_t>(Pc), false, 0, 0, 0, 0};
  dl_iterate_phdr(Visit, &search);
  if (!search.Found) return -1;
  FoundMap.l_addr = search.Bias;
  *Result = {};
  Result->MapStart = reinterpret_cast<void*>(search.Start);
  Result->MapEnd = reinterpret_cast<void*>(search.End);
  Result->LinkMap = &FoundMap;
  Result->EhFrame = reinterpret_cast<void*>(search.EhFrame);
  return 0;
}
