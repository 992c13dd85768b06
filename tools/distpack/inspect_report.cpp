#include "tools/distpack/inspect_report.h"

#include <string>

namespace distpack {

namespace {

std::string Hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", v);
  return b;
}

std::string Mode(uint16_t m) {
  char b[8];
  std::snprintf(b, sizeof b, "%04o", m);
  return b;
}

std::string Printable(const uint8_t* p, size_t n) {
  return manifest::Quoted(std::string(reinterpret_cast<const char*>(p), n));
}

class TTextReport : public TInspectSink {
 public:
  TTextReport(std::FILE* out, std::FILE* err, std::string path) : Out(out), Err(err), Path(std::move(path)) {}

  void FileSize(const std::string& path, uint64_t size) override {
    std::fprintf(Out, "%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(size));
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
    std::fprintf(Out, "  block %u at %llu: %s, ", b.Index, static_cast<unsigned long long>(b.At), b.Role.c_str());
    if (b.Stored)
      std::fprintf(Out, "stored, %u bytes", b.UncompressedSize);
    else
      std::fprintf(Out, "compressed, %u -> %u bytes", b.CompressedSize, b.UncompressedSize);
    std::fprintf(Out, ", HeaderAdler %s, DataAdler %s\n", Hex32(b.HeaderAdler).c_str(), Hex32(b.DataAdler).c_str());
  }
  void Header(const std::vector<std::string>& strings, uint32_t fixedBytes, bool disablePrompt) override {
    for (size_t i = 0; i < strings.size(); ++i) {
      const std::string name = i == 0 ? "AppName" : "string " + std::to_string(i + 1);
      std::fprintf(Out, "    %-18s %s\n", name.c_str(), manifest::Quoted(strings[i]).c_str());
    }
    std::fprintf(Out, "    %-18s %u bytes\n", "fixed part", fixedBytes);
    std::fprintf(Out, "    %-18s %s\n", "DisableStartupPrompt", disablePrompt ? "yes" : "no");
  }
  void Manifest(const manifest::TPreamble& p) override {
    std::fprintf(Out, "    %u entries in %u blocks, %u bytes of file data\n", p.EntryCount, p.BlockCount, p.DataSize);
  }
  void Program(uint64_t inflatedSize, uint32_t adler) override {
    std::fprintf(Out, "setup program: inflates to %llu bytes, Adler-32 %s\n",
                 static_cast<unsigned long long>(inflatedSize), Hex32(adler).c_str());
  }
  void FileEntry(const manifest::TEntry& e, uint64_t at) override {
    if (!FilesShown) std::fprintf(Out, "files\n");
    FilesShown = true;
    if (e.Kind == manifest::TKind::Folder) {
      std::fprintf(Out, "  folder %s %s\n", Mode(e.Mode).c_str(), manifest::Quoted(e.Path).c_str());
    } else {
      std::fprintf(Out, "  file   %s %s, %u bytes at %llu, Adler-32 %s\n", Mode(e.Mode).c_str(),
                   manifest::Quoted(e.Path).c_str(), e.Size, static_cast<unsigned long long>(at), Hex32(e.Adler).c_str());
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

// JSON text for any bytes: the texts are in a single-byte character set, so each byte
// above 0x7F stands for the code point of the same number.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Num(uint64_t v) { return std::to_string(v); }

// Writes one JSON object as the findings come. The one block still open may gain the setup
// header or the manifest before it is written out.
class TJsonReport : public TInspectSink {
 public:
  TJsonReport(std::FILE* out, std::FILE* err, std::string path) : Out(out), Err(err), Path(std::move(path)) {}

  void FileSize(const std::string& path, uint64_t size) override {
    Put("\"file\":" + Json(path) + ",\"size\":" + Num(size));
  }
  void Table(uint64_t at, const TOffsetTable& t) override {
    Put("\"offsetTable\":{\"at\":" + Num(at) + ",\"id\":" +
        Json(std::string(reinterpret_cast<const char*>(t.ID), sizeof t.ID)) + ",\"totalSize\":" + Num(t.TotalSize) +
        ",\"offsetEXE\":" + Num(t.OffsetEXE) + ",\"compressedSizeEXE\":" + Num(t.CompressedSizeEXE) +
        ",\"uncompressedSizeEXE\":" + Num(t.UncompressedSizeEXE) + ",\"adlerEXE\":" + Num(t.AdlerEXE) +
        ",\"offset0\":" + Num(t.Offset0) + ",\"offset1\":" + Num(t.Offset1) + "}");
  }
  void Regions(const std::vector<TRegionInfo>& regions) override {
    std::string s = "\"regions\":[";
    for (size_t i = 0; i < regions.size(); ++i)
      s += std::string(i ? "," : "") + "{\"name\":" + Json(regions[i].Name) + ",\"at\":" + Num(regions[i].At) +
           ",\"size\":" + Num(regions[i].Size) + "}";
    Put(s + "]");
  }
  void Block(const TBlockInfo& b) override {
    FlushBlock();
    if (!InBlocks) {
      Put("\"blocks\":[");
      InBlocks = true;
      FirstBlock = true;
    }
    Pending = "{\"index\":" + Num(b.Index) + ",\"at\":" + Num(b.At) + ",\"role\":" + Json(b.Role) +
              ",\"stored\":" + (b.Stored ? "true" : "false") + ",\"compressedSize\":" + Num(b.CompressedSize) +
              ",\"uncompressedSize\":" + Num(b.UncompressedSize) + ",\"headerAdler\":" + Num(b.HeaderAdler) +
              ",\"dataAdler\":" + Num(b.DataAdler);
  }
  void Header(const std::vector<std::string>& strings, uint32_t fixedBytes, bool disablePrompt) override {
    std::string s = ",\"setupHeader\":{\"strings\":[";
    for (size_t i = 0; i < strings.size(); ++i) s += std::string(i ? "," : "") + Json(strings[i]);
    Pending += s + "],\"fixedBytes\":" + Num(fixedBytes) + ",\"disableStartupPrompt\":" +
               (disablePrompt ? "true" : "false") + "}";
  }
  void Manifest(const manifest::TPreamble& p) override {
    Pending += ",\"manifest\":{\"blockCount\":" + Num(p.BlockCount) + ",\"entryCount\":" + Num(p.EntryCount) +
               ",\"dataSize\":" + Num(p.DataSize) + "}";
  }
  void Program(uint64_t inflatedSize, uint32_t adler) override {
    CloseBlocks();
    Put("\"setupProgram\":{\"inflatedSize\":" + Num(inflatedSize) + ",\"adler\":" + Num(adler) + "}");
  }
  void FileEntry(const manifest::TEntry& e, uint64_t at) override {
    CloseBlocks();
    if (!InFiles) {
      Put("\"files\":[");
      InFiles = true;
    }
    std::string s = std::string(FirstFile ? "" : ",") + "{\"kind\":" +
                    (e.Kind == manifest::TKind::Folder ? "\"folder\"" : "\"file\"") + ",\"path\":" + Json(e.Path) +
                    ",\"mode\":" + Num(e.Mode);
    if (e.Kind == manifest::TKind::File)
      s += ",\"at\":" + Num(at) + ",\"size\":" + Num(e.Size) + ",\"adler\":" + Num(e.Adler);
    std::fprintf(Out, "%s}", s.c_str());
    FirstFile = false;
  }
  void End(const TProblem* p) override {
    CloseBlocks();
    if (InFiles) std::fprintf(Out, "]");
    InFiles = false;
    if (p == nullptr) {
      Put("\"sound\":true,\"problem\":null");
    } else {
      Put("\"sound\":false,\"problem\":{\"region\":" + Json(p->Region) + ",\"at\":" + Num(p->At) +
          ",\"field\":" + Json(p->Field) + ",\"stored\":" + Json(p->Stored) + ",\"computed\":" + Json(p->Computed) +
          ",\"message\":" + Json(p->What) + "}");
      std::fprintf(Err, "%s\n", ProblemLine(Path, *p).c_str());
    }
    std::fprintf(Out, "}\n");
  }

 private:
  // One member of the top object.
  void Put(const std::string& member) {
    std::fprintf(Out, "%s%s", Started ? "," : "{", member.c_str());
    Started = true;
  }
  void FlushBlock() {
    if (Pending.empty()) return;
    std::fprintf(Out, "%s%s}", FirstBlock ? "" : ",", Pending.c_str());
    FirstBlock = false;
    Pending.clear();
  }
  void CloseBlocks() {
    FlushBlock();
    if (InBlocks) std::fprintf(Out, "]");
    InBlocks = false;
  }

  std::FILE* Out;
  std::FILE* Err;
  std::string Path, Pending;
  bool Started = false, InBlocks = false, FirstBlock = true, InFiles = false, FirstFile = true;
};

}  // namespace

std::string ProblemLine(const std::string& path, const TProblem& p) {
 std::string s = "distpack: " + path + ": problem in the " + p.Region +
                  " at offset " + std::to_string(p.At);
  if (!p.Field.empty()) s += ", " + p.Field;
  s += ": " + p.What;
  if (!p.Stored.empty() || !p.Computed.empty())
    s += " (stored " + (p.Stored.empty() ? "-" : p.Stored) + ", computed " + (p.Computed.empty() ? "-" : p.Computed) + ")";
  return s;
}

std::unique_ptr<TInspectSink> MakeTextReport(std::FILE* out, std::FILE* err, const std::string& path) {
  return std::make_unique<TTextReport>(out, err, path);
}

std::unique_ptr<TInspectSink> MakeJsonReport(std::FILE* out, std::FILE* err, const std::string& path) {
  return std::make_unique<TJsonReport>(out, err, path);
}

}  // namespace distpack
