// Portable: no platform calls.
#include "payload/pe_resources.h"

#include <set>

#include "payload/format.h"

namespace {

// The tree's bytes: from the resource directory's address to the end of what the file holds of
// its section. Offsets in the tree count from Base.
class TTreeReader {
 public:
  TTreeReader(const TImageBytes& image, const TPeLayout& layout, uint32_t base, uint32_t size)
      : Image(image), Layout(layout), Base(base), Size(size), EntriesLeft(size / pe::ResourceEntrySize) {}

  TResourceTreeRead Read() {
    Result.Present = true;
    TResourceKey path[pe::ResourceLevels];
    Directory(0, 0, path);
    return Result;
  }

 private:
  // False once a fault is set: every caller stops there.
  bool Fail(TResourceTreeFault fault, uint64_t offset) {
    if (Result.Fault == TResourceTreeFault::None) {
      Result.Fault = fault;
      Result.FaultAt = static_cast<uint32_t>(uint64_t{Base} + (offset < Size ? offset : Size));
    }
    return false;
  }

  bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t count, TResourceTreeFault fault) {
    if (offset > Size || count > Size - offset || Base + offset + count > Image.Size) return Fail(fault, offset);
    Image.ReadAt(Image.Context, static_cast<uint32_t>(Base + offset), buffer, count);
    return true;
  }

  bool FirstVisit(uint32_t offset) {
    if (Visited.insert(offset).second) return true;
    return Fail(TResourceTreeFault::Revisited, offset);
  }

  bool Key(uint32_t name, uint64_t entryAt, TResourceKey& key) {
    if ((name & pe::ResourceNameIsString) == 0) {
      // A number is 16 bits; a higher one names nothing the system can look up.
      if (name > 0xFFFF) return Fail(TResourceTreeFault::NameCut, entryAt);
      key = TResourceKey::OfId(static_cast<uint16_t>(name));
      return true;
    }
    const uint32_t at = name & pe::ResourceOffsetMask;
    uint8_t length[pe::ResourceNameLengthSize];
    if (!ReadAt(at, length, sizeof length, TResourceTreeFault::NameCut)) return false;
    const uint32_t units = GetLE16(length);
    const uint64_t textAt = uint64_t{at} + pe::ResourceNameLengthSize;
    if (textAt > Size || uint64_t{units} * 2 > Size - textAt) return Fail(TResourceTreeFault::NameCut, at);
    std::u16string text(units, u'\0');
    for (uint32_t i = 0; i < units; ++i) {
      uint8_t unit[2];
      if (!ReadAt(textAt + 2 * i, unit, sizeof unit, TResourceTreeFault::NameCut)) return false;
      text[i] = static_cast<char16_t>(GetLE16(unit));
    }
    key = TResourceKey::OfName(std::move(text));
    return true;
  }

  bool Directory(uint32_t offset, uint32_t level, TResourceKey (&path)[pe::ResourceLevels]) {
    if (!FirstVisit(offset)) return false;
    uint8_t head[pe::ResourceDirectorySize];
    if (!ReadAt(offset, head, sizeof head, TResourceTreeFault::DirectoryCut)) return false;
    namespace d = pe::resource_directory_field;
    const uint32_t count = uint32_t{GetLE16(head + d::NumberOfNamedEntries)} + GetLE16(head + d::NumberOfIdEntries);
    const uint64_t entries = uint64_t{offset} + pe::ResourceDirectorySize;
    if (entries > Size || uint64_t{count} * pe::ResourceEntrySize > Size - entries)
      return Fail(TResourceTreeFault::DirectoryCut, offset);
    // Sound trees never share bytes between directories: more entries than the bytes could
    // hold side by side means overlapping directories, read again and again.
    if (count > EntriesLeft) return Fail(TResourceTreeFault::TooManyEntries, offset);
    EntriesLeft -= count;
    std::set<TResourceKey> seen;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = entries + uint64_t{i} * pe::ResourceEntrySize;
      uint8_t entry[pe::ResourceEntrySize];
      if (!ReadAt(at, entry, sizeof entry, TResourceTreeFault::DirectoryCut)) return false;
      if (!Key(GetLE32(entry + pe::resource_entry_field::Name), at, path[level])) return false;
      if (!seen.insert(path[level]).second) return Fail(TResourceTreeFault::Duplicate, at);
      const uint32_t target = GetLE32(entry + pe::resource_entry_field::OffsetToData);
      const bool directory = (target & pe::ResourceDataIsDirectory) != 0;
      const bool last = level + 1 == pe::ResourceLevels;
      if (directory == last) return Fail(TResourceTreeFault::WrongDepth, at);
      const uint32_t next = target & pe::ResourceOffsetMask;
      if (directory ? !Directory(next, level + 1, path) : !Data(next, path)) return false;
    }
    return true;
  }

  bool Data(uint32_t offset, const TResourceKey (&path)[pe::ResourceLevels]) {
    if (!FirstVisit(offset)) return false;
    uint8_t raw[pe::ResourceDataEntrySize];
    if (!ReadAt(offset, raw, sizeof raw, TResourceTreeFault::DataEntryCut)) return false;
    namespace f = pe::resource_data_field;
    TResourceLeaf leaf{path[0], path[1], path[2], GetLE32(raw + f::CodePage), GetLE32(raw + f::OffsetToData),
                       GetLE32(raw + f::Size), 0};
    // An empty resource has no bytes to lie anywhere (a writer puts the last one at its
    // section's end).
    if (leaf.Size > 0 && (!Layout.FilePositionOf(leaf.DataRva, leaf.Size, leaf.FilePosition) ||
                          uint64_t{leaf.FilePosition} + leaf.Size > Image.Size))
      return Fail(TResourceTreeFault::DataOutside, offset);
    Result.Leaves.push_back(std::move(leaf));
    return true;
  }

  const TImageBytes& Image;
  const TPeLayout& Layout;
  const uint32_t Base, Size;
  uint32_t EntriesLeft;
  std::set<uint32_t> Visited;
  TResourceTreeRead Result;
};

// Zero bytes up to the next multiple of Alignment.
void PadTo(std::vector<uint8_t>& out, size_t alignment) { out.resize((out.size() + alignment - 1) / alignment * alignment, 0); }

}  // namespace

TResourceTreeRead ReadResourceTree(const TImageBytes& Image, const TPeLayout& Layout) {
  TResourceTreeRead r;
  if (Layout.DirectoryCount <= pe::ResourceDirectoryIndex) return r;
  const TDataDirectory& d = Layout.Directories[pe::ResourceDirectoryIndex];
  if (d.Address == 0 && d.Size == 0) return r;
  const TPeSection* s = Layout.SectionAt(d.Address);
  uint32_t base = 0;
  if (s == nullptr || !Layout.FilePositionOf(d.Address, 1, base)) {
    r.Present = true;
    r.Fault = TResourceTreeFault::NotInSection;
    return r;
  }
  // What the file holds of the section from the directory on.
  const uint32_t held = s->VirtualSize < s->SizeOfRawData ? s->VirtualSize : s->SizeOfRawData;
  const uint32_t size = held - (d.Address - s->VirtualAddress);
  return TTreeReader(Image, Layout, base, size).Read();
}

std::vector<uint8_t> EncodeResourceSection(const TResourceTree& Tree, uint32_t SectionRva) {
  // The sizes of each part, in the order they are laid out.
  auto directorySize = [](size_t entries) { return pe::ResourceDirectorySize + entries * pe::ResourceEntrySize; };
  // A directory counts its entries of each kind in 16 bits.
  auto fits = [](const auto& map) { return map.size() <= 0xFFFF; };
  if (!fits(Tree)) return {};
  uint64_t directories = directorySize(Tree.size()), leaves = 0, texts = 0;
  auto textSize = [](const TResourceKey& k) { return k.Named ? pe::ResourceNameLengthSize + 2 * uint64_t{k.Name.size()} : 0; };
  // A text's length is 16 bits too.
  auto tooLong = [](const TResourceKey& k) { return k.Named && k.Name.size() > 0xFFFF; };
  for (const auto& [type, names] : Tree) {
    if (!fits(names) || tooLong(type)) return {};
    directories += directorySize(names.size());
    texts += textSize(type);
    for (const auto& [name, languages] : names) {
      if (!fits(languages) || tooLong(name)) return {};
      directories += directorySize(languages.size());
      texts += textSize(name);
      for (const auto& [language, data] : languages) {
        if (tooLong(language)) return {};
        ++leaves;
        texts += textSize(language);
      }
    }
  }
  const uint64_t leavesAt = directories;
  const uint64_t textsAt = leavesAt + leaves * pe::ResourceDataEntrySize;
  uint64_t dataAt = (textsAt + texts + pe::ResourceDataAlignment - 1) / pe::ResourceDataAlignment * pe::ResourceDataAlignment;
  uint64_t end = dataAt;
  for (const auto& [type, names] : Tree)
    for (const auto& [name, languages] : names)
      for (const auto& [language, data] : languages)
        end = (end + data.Bytes.size() + pe::ResourceDataAlignment - 1) / pe::ResourceDataAlignment * pe::ResourceDataAlignment;
  // Every offset keeps its top bit for the flags; every data address must be an RVA.
  if (end > pe::ResourceOffsetMask || SectionRva + end > Max32) return {};

  std::vector<uint8_t> out(static_cast<size_t>(dataAt), 0);
  uint64_t nextDirectory = 0, nextLeaf = leavesAt, nextText = textsAt;
  auto name = [&](const TResourceKey& k) -> uint32_t {
    if (!k.Named) return k.Id;
    const uint64_t at = nextText;
    PutLE16(out.data() + at, static_cast<uint16_t>(k.Name.size()));
    for (size_t i = 0; i < k.Name.size(); ++i) PutLE16(out.data() + at + pe::ResourceNameLengthSize + 2 * i, k.Name[i]);
    nextText += textSize(k);
    return static_cast<uint32_t>(at) | pe::ResourceNameIsString;
  };
  // A directory's header at the next place, its entries filled in by Entry; returns where the
  // first entry stands.
  auto directory = [&](size_t named, size_t ids) {
    const uint64_t at = nextDirectory;
    namespace d = pe::resource_directory_field;
    PutLE16(out.data() + at + d::NumberOfNamedEntries, static_cast<uint16_t>(named));
    PutLE16(out.data() + at + d::NumberOfIdEntries, static_cast<uint16_t>(ids));
    nextDirectory += directorySize(named + ids);
    return at + pe::ResourceDirectorySize;
  };
  auto entry = [&](uint64_t at, uint32_t nameField, uint32_t target) {
    PutLE32(out.data() + at + pe::resource_entry_field::Name, nameField);
    PutLE32(out.data() + at + pe::resource_entry_field::OffsetToData, target);
  };
  auto counts = [](const auto& map) {
    size_t named = 0;
    for (const auto& [key, value] : map) named += key.Named ? 1 : 0;
    return std::pair<size_t, size_t>{named, map.size() - named};
  };

  // Breadth first: the types' directory, then each type's names, then each name's languages.
  // A directory's entries point at directories laid out later, whose places follow from the
  // sizes alone; they are written in the same order as they are counted here.
  auto [namedTypes, idTypes] = counts(Tree);
  uint64_t typeEntry = directory(namedTypes, idTypes);
  uint64_t namesAt = nextDirectory;
  for (const auto& [type, names] : Tree) {
    entry(typeEntry, name(type), static_cast<uint32_t>(namesAt) | pe::ResourceDataIsDirectory);
    typeEntry += pe::ResourceEntrySize;
    namesAt += directorySize(names.size());
  }
  uint64_t languagesAt = namesAt;
  for (const auto& [type, names] : Tree) {
    auto [namedNames, idNames] = counts(names);
    uint64_t nameEntry = directory(namedNames, idNames);
    for (const auto& [resource, languages] : names) {
      entry(nameEntry, name(resource), static_cast<uint32_t>(languagesAt) | pe::ResourceDataIsDirectory);
      nameEntry += pe::ResourceEntrySize;
      languagesAt += directorySize(languages.size());
    }
  }
  for (const auto& [type, names] : Tree) {
    for (const auto& [resource, languages] : names) {
      auto [namedLanguages, idLanguages] = counts(languages);
      uint64_t languageEntry = directory(namedLanguages, idLanguages);
      for (const auto& [language, data] : languages) {
        entry(languageEntry, name(language), static_cast<uint32_t>(nextLeaf));
        languageEntry += pe::ResourceEntrySize;
        namespace f = pe::resource_data_field;
        PutLE32(out.data() + nextLeaf + f::OffsetToData, static_cast<uint32_t>(SectionRva + out.size()));
        PutLE32(out.data() + nextLeaf + f::Size, static_cast<uint32_t>(data.Bytes.size()));
        PutLE32(out.data() + nextLeaf + f::CodePage, data.CodePage);
        nextLeaf += pe::ResourceDataEntrySize;
        out.insert(out.end(), data.Bytes.begin(), data.Bytes.end());
        PadTo(out, pe::ResourceDataAlignment);
      }
    }
  }
  return out;
}

std::string ResourceKeyText(const TResourceKey& Key) {
  if (!Key.Named) return std::to_string(Key.Id);
  std::string text = "\"";
  for (char16_t unit : Key.Name) text += unit >= 0x20 && unit < 0x7F && unit != u'"' ? static_cast<char>(unit) : '?';
  return text + "\"";
}

std::string ResourceTypeName(const TResourceKey& Type) {
  if (Type.Named) return ResourceKeyText(Type);
  switch (Type.Id) {
    case pe::ResourceCursor: return "RT_CURSOR";
    case pe::ResourceBitmap: return "RT_BITMAP";
    case pe::ResourceIcon: return "RT_ICON";
    case pe::ResourceMenu: return "RT_MENU";
    case pe::ResourceDialog: return "RT_DIALOG";
    case pe::ResourceString: return "RT_STRING";
    case pe::ResourceFontDir: return "RT_FONTDIR";
    case pe::ResourceFont: return "RT_FONT";
    case pe::ResourceAccelerator: return "RT_ACCELERATOR";
    case pe::ResourceRcData: return "RT_RCDATA";
    case pe::ResourceMessageTable: return "RT_MESSAGETABLE";
    case pe::ResourceGroupCursor: return "RT_GROUP_CURSOR";
    case pe::ResourceGroupIcon: return "RT_GROUP_ICON";
    case pe::ResourceVersion: return "RT_VERSION";
    case pe::ResourceDlgInclude: return "RT_DLGINCLUDE";
    case pe::ResourcePlugPlay: return "RT_PLUGPLAY";
    case pe::ResourceVxd: return "RT_VXD";
    case pe::ResourceAniCursor: return "RT_ANICURSOR";
    case pe::ResourceAniIcon: return "RT_ANIICON";
    case pe::ResourceHtml: return "RT_HTML";
    case pe::ResourceManifest: return "RT_MANIFEST";
    default: return std::to_string(Type.Id);
  }
}
