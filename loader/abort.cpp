// Portable: no platform calls.
#include "loader/abort.h"

#include <cstring>

#include "host/host.h"
#include "runtime/exceptions.h"

void AbortCorrupted(const TFaultPlace& Where) {
  TFault f;
  f.Kind = TFaultKind::CorruptData;
  f.Where = Where;
  RaiseFault(f);
}

void Refuse(TRefusal Why, const TShortString& Name, bool NameCut, TIoError Io) {
  RaiseFault(RefusalFault(Why, Name, NameCut, Io));
}

void ShowErrorMessage(const TShortString& Msg) {
  // Room for 255 characters, the full stop and the NUL.
  char text[CTextBufferSize + 1];
  ToCText(Msg, text);
  if (!Msg.empty() && Msg.Byte(Msg.size() - 1) > '.') std::strcat(text, ".");
  Host().ShowError(text, "Error");
}
