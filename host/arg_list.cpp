// Portable: no platform calls.
#include "host/arg_list.h"

#include <cstring>

bool TArgList::Add(std::string_view Item, TArgForm Form) {
  if (Item.find('\0') != std::string_view::npos) return false;
  // Joined, the items take their lengths and a blank between each two: as many characters as
  // Used counts, less the last item's NUL.
  size_t joined = (Items == 0 ? 0 : Used) + Item.size();
  if (Items == MaxItems || joined > TShortString::Capacity) return false;
  Forms[Items] = Form;
  Start[Items++] = static_cast<uint16_t>(Used);
  std::memcpy(Store + Used, Item.data(), Item.size());
  Used += Item.size();
  Store[Used++] = '\0';
  return true;
}

TShortString TArgList::Joined() const {
  TShortString joined;
  for (int i = 0; i < Items; ++i) {
    if (i > 0) joined.Append(' ');
    joined.Append(Item(i));
  }
  return joined;
}
