// Portable: no platform calls.
#include "runtime/text/dialog_text.h"

#include <cstring>

#include "runtime/text/utf8.h"

namespace {

constexpr char ZeroWidthSpace[] = "\xe2\x80\x8b";  // U+200B
constexpr char WordJoiner[] = "\xe2\x81\xa0";      // U+2060

const char* MarkupEntity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\\': return "\\\\";
    default: break;
  }
  return nullptr;
}

}  // namespace

size_t PutDialogText(TDialogTextForm form, char* to, size_t room, const char* text, size_t left) {
  size_t put = 0;
  size_t run = 0;  // characters since the last blank
  while (left > 0) {
    const TTextUnit unit = NextTextUnit(text, left);
    char shown[16];
    size_t size = 0;
    auto add = [&](const char* bytes, size_t n) {
      std::memcpy(shown + size, bytes, n);
      size += n;
    };
    if (form != TDialogTextForm::KdialogText) {
      run = *text == ' ' ? 0 : run + 1;
      if (run > DialogRunUnbroken) add(ZeroWidthSpace, sizeof ZeroWidthSpace - 1);
    }
    const char* entity = form == TDialogTextForm::ZenityMarkup ? MarkupEntity(*text) : nullptr;
    if (entity != nullptr)
      add(entity, std::strlen(entity));
    else
      add(text, unit.Size);
    if (form == TDialogTextForm::KdialogText && (*text == '<' || *text == '&' || *text == '\\'))
      add(WordJoiner, sizeof WordJoiner - 1);
    if (put + size > room) break;
    std::memcpy(to + put, shown, size);
    put += size;
    text += unit.Size;
    left -= unit.Size;
  }
  return put;
}
