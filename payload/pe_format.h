// Portable: no platform calls.
//
// The few numbers of the PE/COFF image format that a signed distribution file touches, written
// down once for the loader, distpack (build and inspect), the tests and the fuzz target. Only
// what leads to the certificate table is here: the DOS header's pointer to the PE signature,
// the COFF header's size of the optional header, the optional header's magic, its count of data
// directories and the directories themselves, and the WIN_CERTIFICATE entries of the table;
// the COFF header's Machine, which names the processor a program is built for; and the section
// table, where a stub carries its mark (payload/stub_mark.h).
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
constexpr uint32_t CertificateDirectoryIndex = 4;

// The most of the optional header the reader needs: PE32+'s, up to the end of directory 4.
constexpr uint32_t CertificateDirectoryEnd64 =
    optional_field::DataDirectories64 + (CertificateDirectoryIndex + 1) * DataDirectorySize;  // 152

// ---- The section table, directly behind the optional header (SizeOfOptionalHeader bytes):
// NumberOfSections headers of 40 bytes. A section's name is 8 bytes, padded with NUL; its raw
// data lies at PointerToRawData in the file, SizeOfRawData bytes rounded up to the file
// alignment, of which VirtualSize are the section's own.
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t SectionNameSize = 8;
namespace section_field {
constexpr uint32_t Name = 0;
constexpr uint32_t VirtualSize = 8;        // 32 bits
constexpr uint32_t SizeOfRawData = 16;     // 32 bits
constexpr uint32_t PointerToRawData = 20;  // 32 bits
}  // namespace section_field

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

}  // namespace pe
