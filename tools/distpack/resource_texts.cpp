#include "tools/distpack/resource_texts.h"

#include "payload/pe_format.h"

namespace distpack {

namespace {

std::string Dec(uint64_t v) { return std::to_string(v); }

const char* LayoutFaultText(uint64_t fault) {
  switch (static_cast<TPeLayoutFault>(fault)) {
    case TPeLayoutFault::UnknownMagic: return "its optional header is neither PE32 nor PE32+";
    case TPeLayoutFault::OptionalHeaderShort: return "its optional header ends before its data directories";
    case TPeLayoutFault::SectionTableCut: return "its section table runs past the file's end";
    case TPeLayoutFault::TooManySections: return "it has more than 96 sections";
    case TPeLayoutFault::None:
    case TPeLayoutFault::NotPe: break;
  }
  return "it has no PE header";
}

}  // namespace

std::string TreeFaultText(TResourceTreeFault Fault) {
  switch (Fault) {
    case TResourceTreeFault::None: return "";
    case TResourceTreeFault::NotInSection: return "the resource directory lies in no section";
    case TResourceTreeFault::DirectoryCut: return "a resource directory runs past its section";
    case TResourceTreeFault::NameCut: return "a resource name runs past its section or beyond 16 bits";
    case TResourceTreeFault::DataEntryCut: return "a resource data entry runs past its section";
    case TResourceTreeFault::DataOutside: return "a resource's data lies outside the image's sections";
    case TResourceTreeFault::WrongDepth: return "the resource tree is not three levels deep";
    case TResourceTreeFault::Revisited: return "the resource tree leads to one place twice";
    case TResourceTreeFault::Duplicate: return "a resource directory names one key twice";
    case TResourceTreeFault::TooManyEntries: return "the resource directories claim more entries than their section holds";
  }
  return "";
}

std::string EditRefusalText(const TEditableImage& e) {
  const std::string section = std::string("the section ") + e.Section;
  switch (e.Fault) {
    case TResourceEditFault::None: return "";
    case TResourceEditFault::NotPe: return std::string("is no Windows image its resources can be written into: ") + LayoutFaultText(e.Detail);
    case TResourceEditFault::Signed:
      return "is signed (a certificate table of " + Dec(e.Detail) + " bytes): give the unsigned loader, and sign the distribution file after building it";
    case TResourceEditFault::SymbolTable:
      return "carries a COFF symbol table (at " + Dec(e.Detail) + "), which would lie inside the distribution file: give the stripped loader";
    case TResourceEditFault::Alignment:
      return "has a file alignment of " + Dec(e.Detail) + " or a section alignment below it, which its sections cannot be laid out anew in";
    case TResourceEditFault::HeadersOverlapped:
      return "has " + section + " beginning inside its headers, whose fields the new resources change";
    case TResourceEditFault::NoResources: return "has no resource section, which the application's icon and version information would go into";
    case TResourceEditFault::ResourcesNotSectionStart:
      return "has its resource directory at " + Dec(e.Detail) + ", not at the start of its section: the section cannot be rebuilt whole";
    case TResourceEditFault::ResourcesNotLast:
      return "has " + section + " behind its resource section; only the base relocations may lie there, which can be moved";
    case TResourceEditFault::RelocationsShared:
      return "has " + section + " behind its resource section holding more than the base relocations, or not right behind it";
    case TResourceEditFault::RelocationsCut: return "has base relocations that run past their directory";
    case TResourceEditFault::RelocationIntoResources:
      return "has a base relocation at " + Dec(e.Detail) + ", in the resources or what lies behind them, which would move";
    case TResourceEditFault::DirectoryIntoResources:
      return "has data directory " + Dec(e.Detail) + " pointing into its resources or behind them, which would move";
    case TResourceEditFault::Overlay:
      return "carries " + Dec(e.Detail) + (e.Detail == 1 ? " byte" : " bytes") +
             " behind its last section, which would be lost behind the new resources";
    case TResourceEditFault::SectionCut: return "ends inside " + section + "'s data";
    case TResourceEditFault::Tree: return "has resources that cannot be read: " + TreeFaultText(e.TreeFault) + " (at " + Dec(e.Detail) + ")";
    case TResourceEditFault::TooLarge: return "would grow beyond 4,294,967,295 bytes with its new resources";
  }
  return "";
}

std::string IconFaultText(const TIconRead& r) {
  const std::string image = "image " + Dec(r.Image + 1) + " of " + Dec(r.Count) + ": ";
  switch (r.Fault) {
    case TIconFault::None: return "";
    case TIconFault::TooShort: return "is " + Dec(r.Found) + " bytes, shorter than an icon file's directory (6 bytes)";
    case TIconFault::NotAnIcon: return "is no icon file (.ico): its directory does not begin with 0 and the type 1";
    case TIconFault::NoImages: return "holds no images";
    case TIconFault::DirectoryCut: return "is " + Dec(r.Found) + " bytes, shorter than its directory of " + Dec(r.Wanted) + " bytes";
    case TIconFault::ImageEmpty: return image + "its size is 0";
    case TIconFault::ImageOutside: return image + "it runs to " + Dec(r.Found) + ", past the file's end at " + Dec(r.Wanted);
    case TIconFault::ImageInDirectory: return image + "it begins at " + Dec(r.Found) + ", inside the directory, which ends at " + Dec(r.Wanted);
    case TIconFault::PngHeader: return image + "a PNG image without a sound IHDR chunk";
    case TIconFault::BitmapHeader: return image + "a bitmap whose header is none an icon has (its size, planes, bits, compression or height)";
    case TIconFault::BitmapCut:
      return image + "a bitmap of " + Dec(r.Found) + " bytes, short of the " + Dec(r.Wanted) + " its header, palette, colours and mask take";
    case TIconFault::SizeMismatch:
      return image + "the image is " + Dec(r.Found) + " pixels where its directory entry says " + Dec(r.Wanted);
  }
  return "";
}

}  // namespace distpack
