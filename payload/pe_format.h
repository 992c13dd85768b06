// Portable: no platform calls.
//
// The numbers of the PE/COFF image format that this project reads or writes, written down once
// for the loader, distpack (build and inspect), the tests and the fuzz targets: the DOS header's
// pointer to the PE signature, the COFF header, the optional header's fields as far as the data
// directories, the section table, the WIN_CERTIFICATE entries of a signed file's certificate
// table, the base relocations, and the resource section with the two resources distpack writes
// (the version information and, in payload/ico_format.h, the icons). A stub carries its mark in
// a section of its own (payload/stub_mark.h).
//
// Signing tools (signtool, osslsigncode) append the certificate table at the very end of the
// file, on an 8-byte boundary, after adding up to 7 zero bytes; they name it in data directory
// 4. Its address, unlike every other directory's, is a file position, not a virtual address.
// Every integer is unsigned little-endian (GetLE16, GetLE32 of payload/format.h).
#pragma once

#include <cstdint>

namespace pe {

// ---- The DOS header at position 0.
constexpr uint32_t DosHeaderSize = 64;
constexpr uint8_t DosMagic[2] = {'M', 'Z'};
namespace dos_field {
constexpr uint32_t Magic = 0;
constexpr uint32_t NewHeaderOffset = 0x3C;  // e_lfanew: where the PE signature stands
}  // namespace dos_field

// ---- At NewHeaderOffset: the signature, the COFF file header, then the optional header.
constexpr uint8_t Signature[4] = {'P', 'E', 0, 0};
constexpr uint32_t SignatureSize = sizeof Signature;
constexpr uint32_t CoffHeaderSize = 20;
namespace coff_field {
constexpr uint32_t Machine = 0;                // 16 bits
constexpr uint32_t NumberOfSections = 2;       // 16 bits
constexpr uint32_t TimeDateStamp = 4;
constexpr uint32_t PointerToSymbolTable = 8;
constexpr uint32_t SizeOfOptionalHeader = 16;  // 16 bits
}  // namespace coff_field
// The processors of Machine that distpack inspect names (IMAGE_FILE_MACHINE_...).
constexpr uint16_t MachineI386 = 0x14C;
constexpr uint16_t MachineArm = 0x1C0;
constexpr uint16_t MachineThumb = 0x1C2;
constexpr uint16_t MachineArmNt = 0x1C4;
constexpr uint16_t MachineAmd64 = 0x8664;
constexpr uint16_t MachineArm64 = 0xAA64;
// The optional header begins here, counted from NewHeaderOffset.
constexpr uint32_t OptionalHeaderAt = SignatureSize + CoffHeaderSize;

constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;
// Field offsets within the optional header: its magic, then, for each of the two layouts
// (PE32+ has 64-bit fields where PE32 has 32-bit ones), NumberOfRvaAndSizes and the data
// directories behind it.
namespace optional_field {
constexpr uint32_t Magic = 0;  // 16 bits
// The same place in both layouts.
constexpr uint32_t SizeOfInitializedData = 8;
constexpr uint32_t SectionAlignment = 32;
constexpr uint32_t FileAlignment = 36;
constexpr uint32_t SizeOfImage = 56;
constexpr uint32_t SizeOfHeaders = 60;
constexpr uint32_t CheckSum = 64;
constexpr uint32_t NumberOfRvaAndSizes32 = 92;
constexpr uint32_t DataDirectories32 = 96;
constexpr uint32_t NumberOfRvaAndSizes64 = 108;
constexpr uint32_t DataDirectories64 = 112;
}  // namespace optional_field

// A data directory: an address and a size, 32 bits each.
constexpr uint32_t DataDirectorySize = 8;
namespace data_directory_field {
constexpr uint32_t Address = 0;  // for the certificate table: a file position
constexpr uint32_t Size = 4;
}  // namespace data_directory_field
constexpr uint32_t ResourceDirectoryIndex = 2;
constexpr uint32_t CertificateDirectoryIndex = 4;
constexpr uint32_t BaseRelocationDirectoryIndex = 5;
// The most data directories an optional header has room for.
constexpr uint32_t MaxDataDirectories = 16;

// The most of the optional header the reader needs: PE32+'s, up to the end of directory 4.
constexpr uint32_t CertificateDirectoryEnd64 =
    optional_field::DataDirectories64 + (CertificateDirectoryIndex + 1) * DataDirectorySize;  // 152

// ---- The section table, directly behind the optional header (SizeOfOptionalHeader bytes):
// NumberOfSections headers of 40 bytes. A section's name is 8 bytes, padded with NUL; its raw
// data lies at PointerToRawData in the file, SizeOfRawData bytes rounded up to the file
// alignment, of which VirtualSize are the section's own; in memory it begins at VirtualAddress,
// on the section alignment, each section behind the one before.
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t SectionNameSize = 8;
namespace section_field {
constexpr uint32_t Name = 0;
constexpr uint32_t VirtualSize = 8;        // 32 bits
constexpr uint32_t VirtualAddress = 12;    // 32 bits
constexpr uint32_t SizeOfRawData = 16;     // 32 bits
constexpr uint32_t PointerToRawData = 20;  // 32 bits
constexpr uint32_t Characteristics = 36;   // 32 bits
}  // namespace section_field
// The most sections the loader of the system maps.
constexpr uint32_t MaxSections = 96;
// The bounds the system puts on the alignments: a power of two from 512 to 64 KiB for the file,
// and no smaller for the sections.
constexpr uint32_t MinFileAlignment = 512;
constexpr uint32_t MaxFileAlignment = 64 * 1024;
constexpr uint32_t SectionCodeFlag = 0x20;             // IMAGE_SCN_CNT_CODE
constexpr uint32_t SectionInitializedDataFlag = 0x40;  // IMAGE_SCN_CNT_INITIALIZED_DATA

// ---- The base relocations (data directory 5): blocks of a page's address and the block's
// size, 8 bytes, then 16-bit entries, each a type (its top 4 bits) and an offset in the page.
constexpr uint32_t RelocationBlockHeaderSize = 8;
namespace relocation_block_field {
constexpr uint32_t PageRva = 0;
constexpr uint32_t BlockSize = 4;
}  // namespace relocation_block_field
constexpr uint32_t RelocationEntrySize = 2;
constexpr uint16_t RelocationAbsolute = 0;  // IMAGE_REL_BASED_ABSOLUTE: padding, patches nothing
// The most bytes one relocation patches (IMAGE_REL_BASED_DIR64).
constexpr uint32_t RelocationMaxWidth = 8;

// ---- The certificate table: WIN_CERTIFICATE entries back to back, each beginning on an
// 8-byte boundary from the table's start.
constexpr uint32_t CertificateAlignment = 8;
// The most zero bytes a signing tool puts before the table to reach the boundary.
constexpr uint32_t MaxSigningPadding = CertificateAlignment - 1;
constexpr uint32_t WinCertificateHeaderSize = 8;
namespace win_certificate_field {
constexpr uint32_t Length = 0;           // dwLength: the entry's bytes, this header included
constexpr uint32_t Revision = 4;         // wRevision, 16 bits
constexpr uint32_t CertificateType = 6;  // wCertificateType, 16 bits
}  // namespace win_certificate_field
constexpr uint16_t CertificateRevision2 = 0x0200;     // WIN_CERT_REVISION_2_0
constexpr uint16_t CertificatePkcsSignedData = 0x0002;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA: Authenticode

// ---- The resource section (data directory 2): a tree of three levels, the resource's type,
// its name and its language. Each level is a directory: its header, then its entries, those
// named by a text first, then those named by a number in rising order. An entry says whether it
// names a text (NameIsString, the rest of Name the text's offset) and whether it leads to a
// directory of the next level (DataIsDirectory, the rest the directory's offset); a language's
// entry leads to a data entry instead. Every offset counts from the section's start, except a
// data entry's OffsetToData, which is an address in memory (an RVA).
constexpr uint32_t ResourceDirectorySize = 16;
namespace resource_directory_field {
constexpr uint32_t Characteristics = 0;
constexpr uint32_t TimeDateStamp = 4;
constexpr uint32_t NumberOfNamedEntries = 12;  // 16 bits
constexpr uint32_t NumberOfIdEntries = 14;     // 16 bits
}  // namespace resource_directory_field
constexpr uint32_t ResourceEntrySize = 8;
namespace resource_entry_field {
constexpr uint32_t Name = 0;
constexpr uint32_t OffsetToData = 4;
}  // namespace resource_entry_field
constexpr uint32_t ResourceNameIsString = 0x80000000;
constexpr uint32_t ResourceDataIsDirectory = 0x80000000;
constexpr uint32_t ResourceOffsetMask = 0x7FFFFFFF;
constexpr uint32_t ResourceDataEntrySize = 16;
namespace resource_data_field {
constexpr uint32_t OffsetToData = 0;  // an RVA
constexpr uint32_t Size = 4;
constexpr uint32_t CodePage = 8;
}  // namespace resource_data_field
// A text that names a type or a resource: its length in UTF-16 units (16 bits), then the units.
constexpr uint32_t ResourceNameLengthSize = 2;
// The tree's levels.
constexpr uint32_t ResourceLevels = 3;
// Where resource data begins within the section: on this boundary, as resource compilers put it.
constexpr uint32_t ResourceDataAlignment = 8;

// Resource types (RT_...).
constexpr uint16_t ResourceCursor = 1;
constexpr uint16_t ResourceBitmap = 2;
constexpr uint16_t ResourceIcon = 3;
constexpr uint16_t ResourceMenu = 4;
constexpr uint16_t ResourceDialog = 5;
constexpr uint16_t ResourceString = 6;
constexpr uint16_t ResourceFontDir = 7;
constexpr uint16_t ResourceFont = 8;
constexpr uint16_t ResourceAccelerator = 9;
constexpr uint16_t ResourceRcData = 10;
constexpr uint16_t ResourceMessageTable = 11;
constexpr uint16_t ResourceGroupCursor = 12;
constexpr uint16_t ResourceGroupIcon = 14;
constexpr uint16_t ResourceVersion = 16;
constexpr uint16_t ResourceDlgInclude = 17;
constexpr uint16_t ResourcePlugPlay = 19;
constexpr uint16_t ResourceVxd = 20;
constexpr uint16_t ResourceAniCursor = 21;
constexpr uint16_t ResourceAniIcon = 22;
constexpr uint16_t ResourceHtml = 23;
constexpr uint16_t ResourceManifest = 24;
// The language of what distpack writes: English (United States), as loader.exe's own resources.
constexpr uint16_t LanguageEnglishUs = 0x0409;
// The one version resource is named 1 (VS_VERSION_INFO).
constexpr uint16_t VersionResourceId = 1;

// ---- The version resource (VS_VERSIONINFO): nested blocks, each a header of three 16-bit
// fields (the block's length in bytes, its value's length, its type), its key as UTF-16 with a
// NUL, zero bytes to a 4-byte boundary, its value, zero bytes to a 4-byte boundary, then its
// children. The length covers the block up to the end of its last child or of its value,
// without the padding behind; a value's length counts bytes for a binary value (type 0) and
// UTF-16 units, the NUL included, for a text (type 1).
constexpr uint32_t VersionBlockHeaderSize = 6;
namespace version_block_field {
constexpr uint32_t Length = 0;
constexpr uint32_t ValueLength = 2;
constexpr uint32_t Type = 4;
}  // namespace version_block_field
constexpr uint16_t VersionValueBinary = 0;
constexpr uint16_t VersionValueText = 1;
constexpr uint32_t VersionAlignment = 4;
// The block's length is 16 bits: the whole resource holds at most this many bytes.
constexpr uint32_t MaxVersionResource = 0xFFFF;
// VS_FIXEDFILEINFO, the root's value.
constexpr uint32_t FixedFileInfoSize = 52;
namespace fixed_file_info_field {
constexpr uint32_t Signature = 0;
constexpr uint32_t StrucVersion = 4;
constexpr uint32_t FileVersionMS = 8;
constexpr uint32_t FileVersionLS = 12;
constexpr uint32_t ProductVersionMS = 16;
constexpr uint32_t ProductVersionLS = 20;
constexpr uint32_t FileFlagsMask = 24;
constexpr uint32_t FileFlags = 28;
constexpr uint32_t FileOS = 32;
constexpr uint32_t FileType = 36;
constexpr uint32_t FileSubtype = 40;
}  // namespace fixed_file_info_field
constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t FixedFileInfoStrucVersion = 0x00010000;
constexpr uint32_t FileFlagsMaskAll = 0x3F;      // VS_FFI_FILEFLAGSMASK
constexpr uint32_t FileOsNtWindows32 = 0x40004;  // VOS_NT_WINDOWS32
constexpr uint32_t FileTypeApp = 1;              // VFT_APP
// The keys of the blocks, as the system looks them up.
constexpr char16_t VersionInfoKey[] = u"VS_VERSION_INFO";
constexpr char16_t StringFileInfoKey[] = u"StringFileInfo";
constexpr char16_t VarFileInfoKey[] = u"VarFileInfo";
constexpr char16_t TranslationKey[] = u"Translation";
// The one string table: English (United States), in Unicode (code page 1200), and the
// Translation value that names the same pair.
constexpr char16_t StringTableKey[] = u"040904B0";
constexpr uint16_t CodePageUnicode = 1200;

}  // namespace pe
