// Portable: no platform calls.
#include "runtime/format.h"

namespace {

class TBoundedOut {
 public:
  TBoundedOut(char* buffer, size_t limit) : Buffer(buffer), Limit(limit) {}
  void Put(char c) {
    if (Len < Limit) Buffer[Len++] = c;
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
  void PutDecimal(int32_t v) {
    // Widen first so that the most negative value has a magnitude.
    int64_t wide = v;
    if (wide < 0) {
      Put('-');
      wide = -wide;
    }
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + wide % 10);
      wide /= 10;
    } while (wide != 0);
    while (n > 0) Put(digits[--n]);
  }
  size_t Length() const { return Len; }

 private:
  char* Buffer;
  size_t Limit;
  size_t Len = 0;
};

size_t FormatInto(char* buffer, size_t limit, const char* format, std::initializer_list<TFormatArg> args) {
  TBoundedOut out(buffer, limit);
  const TFormatArg* next = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != args.end()) {
      if (next->IsText) {
        out.Put(next->Text);
      } else {
        out.PutDecimal(next->Value);
      }
      ++next;
      ++p;
    } else {
      out.Put(*p);
    }
  }
  return out.Length();
}

}  // namespace

char* FormatBounded(char* Buffer, size_t Limit, const char* Format, std::initializer_list<TFormatArg> Args) {
  Buffer[FormatInto(Buffer, Limit, Format, Args)] = '\0';
  return Buffer;
}

TShortString FormatShort(const char* Format, std::initializer_list<TFormatArg> Args) {
  char buffer[CTextBufferSize];
  size_t n = FormatInto(buffer, TShortString::Capacity, Format, Args);
  return TShortString(std::string_view(buffer, n));
}
