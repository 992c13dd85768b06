// Portable: no platform calls.
#include "loader/abort.h"

#include <cstring>

#include "host/host.h"
#include "runtime/exceptions.h"

void AbortCorrupted() { throw Exception("The setup files are corrupted. Please obtain a new copy of the program."); }

void AbortWithMessage(const TShortString& Msg) { throw Exception(Msg.view()); }

void ShowErrorMessage(const TShortString& Msg) {
  // Room for 255 characters, the full stop and the NUL.
  char text[CTextBufferSize + 1];
  ToCText(Msg, text);
  if (!Msg.empty() && Msg.Byte(Msg.size() - 1) > '.') std::strcat(text, ".");
  Host().ShowMessageBox(text, "Error", MbIconHand);
}
