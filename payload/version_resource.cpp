// Portable: no platform calls.
#include "payload/version_resource.h"

#include <cstring>

#include "payload/format.h"
#include "payload/pe_format.h"
#include "payload/utf16.h"

namespace {

void PadTo4(std::vector<uint8_t>& out) {
  out.resize((out.size() + pe::VersionAlignment - 1) / pe::VersionAlignment * pe::VersionAlignment, 0);
}

void AppendUnits(std::vector<uint8_t>& out, std::u16string_view units) {
  for (char16_t u : units) AppendLE16(out, u);
  AppendLE16(out, 0);
}

// One block: its header, its key, its value and its children, each behind padding to the next
// 4-byte boundary (counted from the resource's start, which every block is written from).
struct TBlock {
  std::u16string_view Key;
  uint16_t Type = pe::VersionValueBinary;
  std::vector<uint8_t> Value;
  uint16_t ValueLength = 0;
  std::vector<TBlock> Children;
};

void Write(std::vector<uint8_t>& out, const TBlock& b) {
  PadTo4(out);
  const size_t start = out.size();
  out.resize(start + pe::VersionBlockHeaderSize, 0);
  AppendUnits(out, b.Key);
  if (!b.Value.empty()) {
    PadTo4(out);
    out.insert(out.end(), b.Value.begin(), b.Value.end());
  }
  for (const TBlock& child : b.Children) Write(out, child);
  namespace f = pe::version_block_field;
  // The length may exceed 16 bits here; the caller refuses the whole then.
  PutLE16(out.data() + start + f::Length, static_cast<uint16_t>(out.size() - start));
  PutLE16(out.data() + start + f::ValueLength, b.ValueLength);
  PutLE16(out.data() + start + f::Type, b.Type);
}

std::vector<uint8_t> FixedFileInfo(const TVersionInfo& info) {
  std::vector<uint8_t> v(pe::FixedFileInfoSize, 0);
  namespace f = pe::fixed_file_info_field;
  PutLE32(v.data() + f::Signature, pe::FixedFileInfoSignature);
  PutLE32(v.data() + f::StrucVersion, pe::FixedFileInfoStrucVersion);
  PutLE32(v.data() + f::FileVersionMS, info.FileVersion.High());
  PutLE32(v.data() + f::FileVersionLS, info.FileVersion.Low());
  PutLE32(v.data() + f::ProductVersionMS, info.ProductVersion.High());
  PutLE32(v.data() + f::ProductVersionLS, info.ProductVersion.Low());
  PutLE32(v.data() + f::FileFlagsMask, pe::FileFlagsMaskAll);
  PutLE32(v.data() + f::FileOS, pe::FileOsNtWindows32);
  PutLE32(v.data() + f::FileType, pe::FileTypeApp);
  return v;
}

// Reads one number of a version from Text at i: 1 to 5 digits, at most 65535.
bool Number(const std::string& text, size_t& i, uint16_t& part) {
  const size_t start = i;
  uint32_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5) value = value * 10 + (text[i++] - '0');
  if (i == start || value > 0xFFFF || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return false;
  part = static_cast<uint16_t>(value);
  return true;
}

// ---- Reading.

class TVersionReader {
 public:
  TVersionReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}

  TVersionRead Read() {
    TBlockView root;
    if (!Block(0, Size, root)) return Fail(TVersionFault::BlockCut);
    if (root.Key != pe::VersionInfoKey) return Fail(TVersionFault::NotVersionInfo);
    namespace f = pe::fixed_file_info_field;
    if (root.ValueLength != pe::FixedFileInfoSize || root.ValueAt + pe::FixedFileInfoSize > root.End ||
        GetLE32(Data + root.ValueAt + f::Signature) != pe::FixedFileInfoSignature)
      return Fail(TVersionFault::FixedInfo);
    const uint8_t* fixed = Data + root.ValueAt;
    auto number = [](uint32_t high, uint32_t low) {
      return TVersionNumber{{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high), static_cast<uint16_t>(low >> 16),
                             static_cast<uint16_t>(low)}};
    };
    Result.FileVersion = number(GetLE32(fixed + f::FileVersionMS), GetLE32(fixed + f::FileVersionLS));
    Result.ProductVersion = number(GetLE32(fixed + f::ProductVersionMS), GetLE32(fixed + f::ProductVersionLS));
    const bool sound = Children(Align(root.ValueAt + pe::FixedFileInfoSize), root.End, [&](const TBlockView& info) {
      if (info.Key != pe::StringFileInfoKey) return true;
      return Children(info.ChildrenAt, info.End, [&](const TBlockView& table) {
        return Children(table.ChildrenAt, table.End, [&](const TBlockView& text) {
          Result.Strings.push_back({Utf16ToUtf8(table.Key), Utf16ToUtf8(text.Key), Utf16ToUtf8(TextAt(text))});
          return true;
        });
      });
    });
    if (!sound) return Fail(TVersionFault::BlockCut);
    return Result;
  }

 private:
  struct TBlockView {
    size_t End = 0;
    uint16_t ValueLength = 0, Type = 0;
    std::u16string Key;
    size_t ValueAt = 0;     // the value's first byte, behind the key's padding
    size_t ChildrenAt = 0;  // where children may begin: behind a text's value, or the key for a block
  };

  TVersionRead Fail(TVersionFault fault) {
    TVersionRead r;
    r.Fault = fault;
    return r;
  }

  static size_t Align(size_t at) { return (at + pe::VersionAlignment - 1) / pe::VersionAlignment * pe::VersionAlignment; }

  // The block at At, which must end by Limit.
  bool Block(size_t at, size_t limit, TBlockView& b) {
    if (at > limit || limit - at < pe::VersionBlockHeaderSize) return false;
    namespace f = pe::version_block_field;
    const size_t length = GetLE16(Data + at + f::Length);
    if (length < pe::VersionBlockHeaderSize || length > limit - at) return false;
    b.End = at + length;
    b.ValueLength = GetLE16(Data + at + f::ValueLength);
    b.Type = GetLE16(Data + at + f::Type);
    size_t p = at + pe::VersionBlockHeaderSize;
    b.Key.clear();
    for (;;) {
      if (b.End - p < 2) return false;
      const char16_t unit = GetLE16(Data + p);
      p += 2;
      if (unit == 0) break;
      b.Key.push_back(unit);
    }
    b.ValueAt = Align(p);
    const size_t valueBytes = b.Type == pe::VersionValueText ? 2 * size_t{b.ValueLength} : b.ValueLength;
    b.ChildrenAt = b.ValueLength == 0 ? b.ValueAt : Align(b.ValueAt + valueBytes);
    return true;
  }

  // Calls Each for every block from At to End; false at the first that does not fit, or when
  // Each says so.
  template <class F>
  bool Children(size_t at, size_t end, F&& each) {
    for (at = Align(at); at < end; at = Align(at)) {
      TBlockView child;
      if (!Block(at, end, child)) return false;
      if (!each(child)) return false;
      at = child.End;
    }
    return true;
  }

  // A text value, up to its NUL or to its block's end, whichever comes first.
  std::u16string TextAt(const TBlockView& b) const {
    std::u16string text;
    for (size_t p = b.ValueAt; b.ValueLength > 0 && p + 2 <= b.End; p += 2) {
      const char16_t unit = GetLE16(Data + p);
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }

  const uint8_t* Data;
  size_t Size;
  TVersionRead Result;
};

}  // namespace

bool ParseVersionNumber(const std::string& Text, TVersionNumber& Number) {
  size_t i = 0;
  TVersionNumber n;
  for (int k = 0; k < 4; ++k) {
    if (k > 0 && (i >= Text.size() || Text[i++] != '.')) return false;
    if (!::Number(Text, i, n.Part[k])) return false;
  }
  if (i != Text.size()) return false;
  Number = n;
  return true;
}

bool LeadingVersionNumber(const std::string& Text, TVersionNumber& Number) {
  size_t i = 0;
  TVersionNumber n;
  if (!::Number(Text, i, n.Part[0])) return false;
  for (int k = 1; k < 4 && i + 1 < Text.size() && Text[i] == '.' && Text[i + 1] >= '0' && Text[i + 1] <= '9'; ++k) {
    size_t j = i + 1;
    if (!::Number(Text, j, n.Part[k])) break;
    i = j;
  }
  Number = n;
  return true;
}

std::string VersionNumberText(const TVersionNumber& Number) {
  return std::to_string(Number.Part[0]) + "." + std::to_string(Number.Part[1]) + "." + std::to_string(Number.Part[2]) + "." +
         std::to_string(Number.Part[3]);
}

std::vector<uint8_t> EncodeVersionResource(const TVersionInfo& Info) {
  TBlock table{pe::StringTableKey, pe::VersionValueText, {}, 0, {}};
  std::vector<std::u16string> keys;
  keys.reserve(Info.Strings.size());
  for (const auto& [key, value] : Info.Strings) {
    std::u16string k, v;
    if (!Utf8ToUtf16(key, k) || !Utf8ToUtf16(value, v)) return {};
    keys.push_back(std::move(k));
    TBlock text{keys.back(), pe::VersionValueText, {}, 0, {}};
    AppendUnits(text.Value, v);
    // Counted in UTF-16 units, the NUL included.
    if (v.size() + 1 > 0xFFFF) return {};
    text.ValueLength = static_cast<uint16_t>(v.size() + 1);
    table.Children.push_back(std::move(text));
  }
  TBlock strings{pe::StringFileInfoKey, pe::VersionValueText, {}, 0, {std::move(table)}};
  TBlock translation{pe::TranslationKey, pe::VersionValueBinary, {}, 4, {}};
  AppendLE16(translation.Value, pe::LanguageEnglishUs);
  AppendLE16(translation.Value, pe::CodePageUnicode);
  TBlock vars{pe::VarFileInfoKey, pe::VersionValueText, {}, 0, {std::move(translation)}};
  TBlock root{pe::VersionInfoKey, pe::VersionValueBinary, FixedFileInfo(Info), pe::FixedFileInfoSize,
              {std::move(strings), std::move(vars)}};
  std::vector<uint8_t> out;
  Write(out, root);
  if (out.size() > pe::MaxVersionResource) return {};
  return out;
}

TVersionRead ReadVersionResource(const uint8_t* Data, size_t Size) { return TVersionReader(Data, Size).Read(); }
