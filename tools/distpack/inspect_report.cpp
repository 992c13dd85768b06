#include "tools/distpack/inspect_report.h"

#include <string>

#include <nlohmann/json.hpp>

#include "payload/pe_format.h"
#include "runtime/text/shown_string.h"
#include "tools/common/manifest.h"
#include "tools/distpack/setup_check.h"

namespace distpack {

namespace {

using TJson = nlohmann::ordered_json;

std::string Mode(uint16_t m) {
  char b[8];
  std::snprintf(b, sizeof b, "%04o", m);
  return b;
}

const char* KindName(TPeKind k) {
  switch (k) {
    case TPeKind::Pe32: return "PE32";
    case TPeKind::Pe32Plus: return "PE32+";
    case TPeKind::None: break;
  }
  return "none";
}

std::string Hex16(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04x", v);
  return b;
}

// What a certificate entry's type means, for the types signing tools write.
const char* CertificateTypeName(uint16_t type) {
  return type == pe::CertificatePkcsSignedData ? " (PKCS#7 SignedData)" : "";
}

std::string Printable(const uint8_t* p, size_t n) { return Quoted(std::string_view(reinterpret_cast<const char*>(p), n)); }

class TTextReport : public TInspectSink {
 public:
  TTextReport(std::FILE* out, std::FILE* err, std::string path) : Out(out), Err(err), Path(std::move(path)) {}

  void FileSize(const std::string& path, uint64_t size) override {
    std::fprintf(Out, "%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(size));
  }
  void Stub(const TImageMachine& m, const TStubMark& mark) override {
    switch (m.Format) {
      case TImageFormat::Elf:
        std::fprintf(Out, "stub: ELF, processor %s (e_machine %u)\n", m.Processor, m.Machine);
        break;
      case TImageFormat::Pe:
        std::fprintf(Out, "stub: PE, processor %s (Machine %s)\n", m.Processor, Hex16(m.Machine).c_str());
        break;
      case TImageFormat::Script:
        std::fprintf(Out, "stub: a #! script, processor unknown\n");
        break;
      case TImageFormat::None:
        std::fprintf(Out, "stub: no ELF or PE header, processor unknown\n");
        break;
    }
    if (mark.Found)
      std::fprintf(Out, "  mark: setup loader %s\n", mark.Version);
    else
      std::fprintf(Out, "  mark: none (not one of this project's stubs)\n");
  }
  void Resources(const TResourceListing& l) override {
    if (!l.Pe) return;
    std::fprintf(Out, "resources:");
    if (!l.Present) std::fprintf(Out, " none");
    for (size_t i = 0; i < l.Types.size(); ++i)
      std::fprintf(Out, "%s %s %u", i == 0 ? "" : ",", l.Types[i].first.c_str(), l.Types[i].second);
    std::fprintf(Out, "\n");
    if (l.HasVersion) {
      std::fprintf(Out, "  version: FileVersion %s, ProductVersion %s\n", l.FileVersion.c_str(), l.ProductVersion.c_str());
      for (const auto& [key, value] : l.Strings)
        std::fprintf(Out, "    %-18s %s\n", Quoted(key).c_str(), Quoted(value).c_str());
    }
    for (const TResourceListing::TIconGroup& g : l.Icons) {
      std::fprintf(Out, "  icon %s:", g.Name.c_str());
      for (size_t i = 0; i < g.Images.size(); ++i)
        std::fprintf(Out, "%s %ux%u %u bits", i == 0 ? "" : ",", g.Images[i].Width, g.Images[i].Height, g.Images[i].BitCount);
      std::fprintf(Out, "\n");
    }
    if (!l.Problem.empty()) std::fprintf(Out, "  unreadable: %s\n", l.Problem.c_str());
  }
  void CertificateTable(const TDistributionEnd& e) override {
    const TCertificateDirectory& d = e.Certificates;
    if (d.Kind == TPeKind::None) {
      std::fprintf(Out, "certificate table: none (no PE header)\n");
      return;
    }
    if (d.Empty()) {
      std::fprintf(Out, "certificate table: none (%s header, %s)\n", KindName(d.Kind),
                   d.Present ? "directory 4 empty" : "no directory 4");
      return;
    }
    std::fprintf(Out, "certificate table at %u, %u bytes (%s header): ", d.Offset, d.Size, KindName(d.Kind));
    if (e.Signed && e.Found)
      std::fprintf(Out, "closes the file; the distribution file ends at %u, %u zero byte%s before it\n", e.End,
                   e.Padding(), e.Padding() == 1 ? "" : "s");
    else if (e.Signed)
      std::fprintf(Out, "closes the file; no offset table before it\n");
    else if (d.WithinFile(e.FileSize))
      std::fprintf(Out, "does not close the file\n");
    else
      std::fprintf(Out, "runs beyond the file's end\n");
  }
  void Certificate(const TWinCertificate& c) override {
    std::fprintf(Out, "  entry at %u: dwLength %u, wRevision %s, wCertificateType %s%s\n", c.At, c.Length,
                 Hex16(c.Revision).c_str(), Hex16(c.CertificateType).c_str(), CertificateTypeName(c.CertificateType));
  }
  void Table(uint64_t at, const TOffsetTable& t) override {
    std::fprintf(Out, "offset table at %llu\n", static_cast<unsigned long long>(at));
    std::fprintf(Out, "  ID                   %s\n", Printable(t.ID, sizeof t.ID).c_str());
    Field("TotalSize", t.TotalSize);
    Field("OffsetEXE", t.OffsetEXE);
    Field("CompressedSizeEXE", t.CompressedSizeEXE);
    Field("UncompressedSizeEXE", t.UncompressedSizeEXE);
    std::fprintf(Out, "  %-20s %s\n", "AdlerEXE", Hex32(t.AdlerEXE).c_str());
    Field("Offset0", t.Offset0);
    Field("Offset1", t.Offset1);
  }
  void Regions(const std::vector<TRegionInfo>& regions) override {
    std::fprintf(Out, "regions\n");
    for (const TRegionInfo& r : regions)
      std::fprintf(Out, "  %-20s at %llu, %llu bytes\n", r.Name.c_str(), static_cast<unsigned long long>(r.At),
                   static_cast<unsigned long long>(r.Size));
    std::fprintf(Out, "setup data\n");
  }
  void Block(const TBlockInfo& b) override {
    const TDataBlockHeader& h = b.Header;
    std::fprintf(Out, "  block %u at %llu: %s, ", b.Index, static_cast<unsigned long long>(b.At), b.Role.c_str());
    if (h.Stored())
      std::fprintf(Out, "stored, %u bytes", h.UncompressedSize);
    else
      std::fprintf(Out, "compressed, %u -> %u bytes", h.CompressedSize, h.UncompressedSize);
    std::fprintf(Out, ", HeaderAdler %s, DataAdler %s\n", Hex32(h.HeaderAdler).c_str(), Hex32(h.DataAdler).c_str());
  }
  void Header(const std::vector<std::string>& strings, uint32_t fixedBytes, bool disablePrompt) override {
    for (size_t i = 0; i < strings.size(); ++i) {
      const std::string name = i == 0 ? "AppName" : "string " + std::to_string(i + 1);
      std::fprintf(Out, "    %-18s %s\n", name.c_str(), Quoted(strings[i]).c_str());
    }
    std::fprintf(Out, "    %-18s %u bytes\n", "fixed part", fixedBytes);
    std::fprintf(Out, "    %-18s %s\n", "DisableStartupPrompt", disablePrompt ? "yes" : "no");
  }
  void Manifest(const manifest::TPreamble& p) override {
    std::fprintf(Out, "    %u entries in %u blocks, %u bytes of file data in a zlib stream of %u bytes\n", p.EntryCount,
                 p.BlockCount, p.DataSize, p.StreamSize);
  }
  void Program(uint64_t inflatedSize, uint32_t adler, const TImageMachine& image) override {
    std::fprintf(Out, "setup program: inflates to %llu bytes, Adler-32 %s\n",
                 static_cast<unsigned long long>(inflatedSize), Hex32(adler).c_str());
    std::fprintf(Out, "  kind: %s\n", DescribeImage(image).c_str());
  }
  void FileEntry(const manifest::TEntry& e) override {
    if (!FilesShown) std::fprintf(Out, "files (kind, mode, path; a file's place in the inflated file data)\n");
    FilesShown = true;
    switch (e.Kind) {
      case manifest::TKind::Folder:
        std::fprintf(Out, "  folder %s %s\n", Mode(e.Mode).c_str(), Quoted(e.Path).c_str());
        break;
      case manifest::TKind::Link:
        std::fprintf(Out, "  link   %s %s -> %s\n", Mode(e.Mode).c_str(), Quoted(e.Path).c_str(), Quoted(e.Target).c_str());
        break;
      case manifest::TKind::File:
        std::fprintf(Out, "  file   %s %s, %u bytes at %u, Adler-32 %s\n", Mode(e.Mode).c_str(), Quoted(e.Path).c_str(),
                     e.Size, e.Offset, Hex32(e.Adler).c_str());
        break;
    }
  }
  void End(const TProblem* p) override {
    if (p == nullptr) {
      std::fprintf(Out, "sound: every check passed\n");
      return;
    }
    std::fprintf(Err, "%s\n", ProblemLine(Path, *p).c_str());
  }
 private:
  void Field(const char* name, uint32_t v) { std::fprintf(Out, "  %-20s %u\n", name, v); }

  std::FILE* Out;
  std::FILE* Err;
  std::string Path;
  bool FilesShown = false;
};

// Value in JSON's compact form, as nlohmann's dump writes it, but for its strings: each is
// written as the Json policy shows it (runtime/text/shown_text.h), so that a name in UTF-8 reads
// as itself and what is no text, a control or a byte that is no part of UTF-8, as an escape
// that says so. The strings hold the file's bytes as they are, which dump would refuse.
void DumpTo(std::string& out, const TJson& value) {
  switch (value.type()) {
    case TJson::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& member : value.items()) {
        if (!first) out += ',';
        first = false;
        out += JsonString(member.key());
        out += ':';
        DumpTo(out, member.value());
      }
      out += '}';
      return;
    }
    case TJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const TJson& element : value) {
        if (!first) out += ',';
        first = false;
        DumpTo(out, element);
      }
      out += ']';
      return;
    }
    case TJson::value_t::string:
      out += JsonString(value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump();
      return;
  }
}

std::string Dump(const TJson& value) {
  std::string out;
  DumpTo(out, value);
  return out;
}

// What kind of program: its format, and for an ELF or PE image the number of its processor.
TJson Image(const TImageMachine& m) {
  TJson format = nullptr;
  switch (m.Format) {
    case TImageFormat::Elf: format = "ELF"; break;
    case TImageFormat::Pe: format = "PE"; break;
    case TImageFormat::Script: format = "script"; break;
    case TImageFormat::None: break;
  }
  const bool machine = m.Format == TImageFormat::Elf || m.Format == TImageFormat::Pe;
  return {{"format", format}, {"machine", machine ? TJson(m.Machine) : TJson(nullptr)}, {"processor", m.Processor}};
}

// One JSON object written member by member as the findings come, so that a long list of
// blocks or files is never held whole: an array member stays open while its elements come.
class TJsonObjectWriter {
 public:
  explicit TJsonObjectWriter(std::FILE* ToOut) : Out(ToOut) {}

  void Member(const std::string& Key, const TJson& Value) {
    CloseArray();
    Begin(Key);
    std::fputs(Dump(Value).c_str(), Out);
  }
  // An element of the array member Key, which opens on its first element.
  void Element(const std::string& Key, const TJson& Value) {
    if (OpenArray != Key) {
      CloseArray();
      Begin(Key);
      std::fputc('[', Out);
      OpenArray = Key;
    } else {
      std::fputc(',', Out);
    }
    std::fputs(Dump(Value).c_str(), Out);
  }
  void End() {
    CloseArray();
    std::fputs(Started ? "}\n" : "{}\n", Out);
  }

 private:
  void Begin(const std::string& Key) {
    std::fputc(Started ? ',' : '{', Out);
    std::fputs(Dump(Key).c_str(), Out);
    std::fputc(':', Out);
    Started = true;
  }
  void CloseArray() {
    if (!OpenArray.empty()) std::fputc(']', Out);
    OpenArray.clear();
  }

  std::FILE* Out;
  bool Started = false;
  std::string OpenArray;  // the key of the array member still open, if any
};

// The listing as one JSON object. The one block still open may gain the setup header or the
// manifest before it is written out.
class TJsonReport : public TInspectSink {
 public:
  TJsonReport(std::FILE* out, std::FILE* err, std::string path) : Writer(out), Err(err), Path(std::move(path)) {}

  void FileSize(const std::string& path, uint64_t size) override {
    Writer.Member("file", path);
    Writer.Member("size", size);
  }
  void Stub(const TImageMachine& m, const TStubMark& mark) override {
    TJson stub = Image(m);
    stub["mark"] = mark.Found ? TJson{{"version", mark.Version}} : TJson(nullptr);
    Writer.Member("stub", stub);
  }
  void Resources(const TResourceListing& l) override {
    if (!l.Pe) {
      Writer.Member("resources", nullptr);
      return;
    }
    TJson types = TJson::array();
    for (const auto& [type, count] : l.Types) types.push_back({{"type", type}, {"count", count}});
    TJson version = nullptr;
    if (l.HasVersion) {
      // UTF-8, read from UTF-16.
      TJson strings = TJson::object();
      for (const auto& [key, value] : l.Strings) strings[key] = value;
      version = {{"fileVersion", l.FileVersion}, {"productVersion", l.ProductVersion}, {"strings", strings}};
    }
    TJson icons = TJson::array();
    for (const TResourceListing::TIconGroup& g : l.Icons) {
      TJson images = TJson::array();
      for (const TGroupIconEntry& e : g.Images)
        images.push_back({{"width", e.Width}, {"height", e.Height}, {"bitCount", e.BitCount}, {"bytes", e.BytesInRes}, {"id", e.Id}});
      icons.push_back({{"name", g.Name}, {"images", images}});
    }
    Writer.Member("resources", {{"present", l.Present},
                                {"types", types},
                                {"version", version},
                                {"icons", icons},
                                {"problem", l.Problem.empty() ? TJson(nullptr) : TJson(l.Problem)}});
  }
  void CertificateTable(const TDistributionEnd& e) override {
    const TCertificateDirectory& d = e.Certificates;
    TJson table = {{"peHeader", d.Kind == TPeKind::None ? TJson(nullptr) : TJson(KindName(d.Kind))},
                   {"directory", d.Present},
                   {"at", d.Offset},
                   {"size", d.Size},
                   {"closesFile", e.Signed}};
    table["distributionEnd"] = e.Found ? TJson(e.End) : TJson(nullptr);
    table["padding"] = e.Found ? TJson(e.Padding()) : TJson(nullptr);
    Writer.Member("certificateTable", table);
  }
  void Certificate(const TWinCertificate& c) override {
    Writer.Element("certificates", {{"at", c.At},
                                    {"length", c.Length},
                                    {"revision", c.Revision},
                                    {"certificateType", c.CertificateType}});
    CertificatesListed = true;
  }
  void Table(uint64_t at, const TOffsetTable& t) override {
    // The list is there for every file, empty for an unsigned one.
    if (!CertificatesListed) Writer.Member("certificates", TJson::array());
    CertificatesListed = true;
    Writer.Member("offsetTable", {{"at", at},
                                  // No text but bytes: as the text listing shows them.
                                  {"id", ShownString(TTextPolicy::Diagnostic,
                                                     std::string_view(reinterpret_cast<const char*>(t.ID), sizeof t.ID))},
                                  {"totalSize", t.TotalSize},
                                  {"offsetEXE", t.OffsetEXE},
                                  {"compressedSizeEXE", t.CompressedSizeEXE},
                                  {"uncompressedSizeEXE", t.UncompressedSizeEXE},
                                  {"adlerEXE", t.AdlerEXE},
                                  {"offset0", t.Offset0},
                                  {"offset1", t.Offset1}});
  }
  void Regions(const std::vector<TRegionInfo>& regions) override {
    TJson list = TJson::array();
    for (const TRegionInfo& r : regions) list.push_back({{"name", r.Name}, {"at", r.At}, {"size", r.Size}});
    Writer.Member("regions", list);
  }
  void Block(const TBlockInfo& b) override {
    FlushBlock();
    const TDataBlockHeader& h = b.Header;
    Pending = {{"index", b.Index},
               {"at", b.At},
               {"role", b.Role},
               {"stored", h.Stored()},
               {"compressedSize", h.CompressedSize},
               {"uncompressedSize", h.UncompressedSize},
               {"headerAdler", h.HeaderAdler},
               {"dataAdler", h.DataAdler}};
  }
  void Header(const std::vector<std::string>& strings, uint32_t fixedBytes, bool disablePrompt) override {
    TJson texts = TJson::array();
    for (const std::string& s : strings) texts.push_back(s);
    Pending["setupHeader"] = {{"strings", texts}, {"fixedBytes", fixedBytes}, {"disableStartupPrompt", disablePrompt}};
  }
  void Manifest(const manifest::TPreamble& p) override {
    Pending["manifest"] = {{"blockCount", p.BlockCount},
                           {"entryCount", p.EntryCount},
                           {"dataSize", p.DataSize},
                           {"streamSize", p.StreamSize}};
  }
  void Program(uint64_t inflatedSize, uint32_t adler, const TImageMachine& image) override {
    FlushBlock();
    TJson program = {{"inflatedSize", inflatedSize}, {"adler", adler}};
    program.update(Image(image));
    Writer.Member("setupProgram", program);
  }
  void FileEntry(const manifest::TEntry& e) override {
    FlushBlock();
    const char* kind = e.Kind == manifest::TKind::File ? "file" : e.Kind == manifest::TKind::Link ? "link" : "folder";
    TJson entry = {{"kind", kind}, {"path", e.Path}, {"mode", e.Mode}};
    if (e.Kind == manifest::TKind::File) {
      // Where its bytes lie in the inflated file data.
      entry["offset"] = e.Offset;
      entry["size"] = e.Size;
      entry["adler"] = e.Adler;
    } else if (e.Kind == manifest::TKind::Link) {
      entry["target"] = e.Target;
    }
    Writer.Element("files", entry);
  }
  void End(const TProblem* p) override {
    FlushBlock();
    Writer.Member("sound", p == nullptr);
    if (p == nullptr) {
      Writer.Member("problem", nullptr);
    } else {
      Writer.Member("problem", {{"region", p->Region},
                                {"at", p->At},
                                {"field", p->Field},
                                {"stored", p->Stored},
                                {"computed", p->Computed},
                                {"message", p->What}});
      std::fprintf(Err, "%s\n", ProblemLine(Path, *p).c_str());
    }
    Writer.End();
  }

 private:
  void FlushBlock() {
    if (Pending.is_null()) return;
    Writer.Element("blocks", Pending);
    Pending = nullptr;
  }

  TJsonObjectWriter Writer;
  std::FILE* Err;
  std::string Path;
  TJson Pending;  // the last block, until nothing more can join it
  bool CertificatesListed = false;
};

}  // namespace

std::string ProblemLine(const std::string& Path, const TProblem& Problem) {
  std::string s = "distpack: " + Path + ": problem in the " + Problem.Region +
                  " at offset " + std::to_string(Problem.At);
  if (!Problem.Field.empty()) s += ", " + Problem.Field;
  s += ": " + Problem.What;
  if (!Problem.Stored.empty() || !Problem.Computed.empty())
    s += " (stored " + (Problem.Stored.empty() ? "-" : Problem.Stored) + ", computed " +
         (Problem.Computed.empty() ? "-" : Problem.Computed) + ")";
  return s;
}

std::unique_ptr<TInspectSink> MakeTextReport(std::FILE* Out, std::FILE* Err, const std::string& Path) {
  return std::make_unique<TTextReport>(Out, Err, Path);
}

std::unique_ptr<TInspectSink> MakeJsonReport(std::FILE* Out, std::FILE* Err, const std::string& Path) {
  return std::make_unique<TJsonReport>(Out, Err, Path);
}

}  // namespace distpack
