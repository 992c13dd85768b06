// Portable: no platform calls.
#include "host/file_services.h"

#include "host/host.h"
#include "runtime/exceptions.h"

void OpenForRead(TFileChannel& F, const TShortString& Name, TFaultFile File) {
  char name[CTextBufferSize];
  TFileChannel opened;
  if (TIoError error = Host().OpenRead(ToCText(Name, name), File, opened)) RaiseInOutError(error, File, Name);
  opened.File = File;
  opened.Name = Name;
  F = opened;
}
