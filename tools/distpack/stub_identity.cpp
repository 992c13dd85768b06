#include "tools/distpack/stub_identity.h"

#include "payload/icon_file.h"
#include "payload/pe_format.h"
#include "payload/resource_edit.h"
#include "tools/distpack/dist_builder.h"
#include "tools/distpack/resource_texts.h"

namespace distpack {

namespace {

// The number of the group and of the first image: a stub's first group icon is the one the
// system shows for the file.
constexpr uint16_t FirstIconId = 1;

TResourceKey Id(uint16_t id) { return TResourceKey::OfId(id); }

}  // namespace

TIdentifiedStub StubWithIdentity(const std::vector<uint8_t>& Stub, const std::string& StubName,
                                 const TStubIdentity& Identity) {
  const TEditableImage edit = OpenForResourceEdit(Stub);
  if (edit.Fault != TResourceEditFault::None) throw ERefused(StubName + " " + EditRefusalText(edit));
  TResourceTree tree = edit.Resources;
  const TResourceKey english = Id(pe::LanguageEnglishUs);

  if (!Identity.IconName.empty()) {
    const TIconRead icon = ReadIconFile(Identity.Icon.data(), Identity.Icon.size());
    if (icon.Fault != TIconFault::None)
      throw ERefused("the icon " + Identity.IconName + " " + IconFaultText(icon));
    // The stub's own icons, if it has any, would be shown in place of the application's.
    tree.erase(Id(pe::ResourceIcon));
    tree.erase(Id(pe::ResourceGroupIcon));
    for (size_t i = 0; i < icon.Images.size(); ++i) {
      const TIconImage& image = icon.Images[i];
      TResourceData& data = tree[Id(pe::ResourceIcon)][Id(static_cast<uint16_t>(FirstIconId + i))][english];
      data.Bytes.assign(Identity.Icon.begin() + image.Offset, Identity.Icon.begin() + image.Offset + image.Size);
    }
    tree[Id(pe::ResourceGroupIcon)][Id(FirstIconId)][english].Bytes = EncodeGroupIcon(icon.Images, FirstIconId);
  }

  const std::vector<uint8_t> version = EncodeVersionResource(Identity.Version);
  if (version.empty())
    throw ERefused("the version information would take more than the 65,535 bytes a version resource holds; shorten its texts");
  tree.erase(Id(pe::ResourceVersion));
  tree[Id(pe::ResourceVersion)][Id(pe::VersionResourceId)][english].Bytes = version;

  TIdentifiedStub out;
  if (!RebuildResources(Stub, edit, tree, out.Image))
    throw ERefused(StubName + " would grow beyond 4,294,967,295 bytes with the icon and version information");
  out.CheckSumAt = edit.Layout.OptionalAt + pe::optional_field::CheckSum;
  return out;
}

}  // namespace distpack
