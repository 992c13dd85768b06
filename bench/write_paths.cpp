#include "bench/write_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

int Fd(TFileHandle handle) { return static_cast<int>(handle); }

// All Count bytes through the plain descriptor writes of Files; a full medium is DiskFull.
TIoError WriteWhole(TPosixFiles& files, TFileHandle handle, const uint8_t* data, uint32_t count) {
  for (uint32_t put = 0; count > 0; data += put, count -= put) {
    if (TIoError error = files.TPosixFiles::Write(handle, data, count, put)) return error;
    if (put == 0) return IoFault(TIoCode::DiskFull);
  }
  return IoOk();
}

}  // namespace

const TWriteWay WritePaths[8] = {
    {TWritePath::Host, 0, "the loader: sink to 256 KiB"},
    {TWritePath::Sink, 1, "plain 32,000-byte writes"},
    {TWritePath::Sink, 4096, "sink to 4 KiB"},
    {TWritePath::Sink, 65536, "sink to 64 KiB"},
    {TWritePath::Gather, 262144, "gathered into 256 KiB"},
    {TWritePath::Fallocate, 1, "fallocate + plain"},
    {TWritePath::FallocateHost, 0, "fallocate + the loader"},
    {TWritePath::Sink, 1 << 20, "sink to 1 MiB"},
};

TWritePathFiles::TWritePathFiles(const TWriteWay& Chosen, uint64_t Reserve) : Way(Chosen), ExpectedSize(Reserve) {
  void* p = nullptr;
  if (Way.Path == TWritePath::Gather && ::posix_memalign(&p, 4096, Way.Unit) == 0) Gathered = static_cast<uint8_t*>(p);
}

TWritePathFiles::~TWritePathFiles() { ::free(Gathered); }

TWritePathHost::TWritePathHost(const TWriteWay& Chosen, uint64_t Reserve)
    : TPosixHost(0, nullptr), Outputs(Chosen, Reserve) {}

TFileChannel TWritePathHost::CreateOutput(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + Path + ": " + strerror(errno));
  TFileChannel f;
  f.Device = &Outputs;
  f.Handle = fd;
  f.File = TFaultFile::Named;
  // A gathering device takes the pieces as they come.
  const TWriteWay& way = Outputs.Way;
  f.WriteUnit = way.Path == TWritePath::Gather ? 1 : way.Unit != 0 ? way.Unit : HostWriteUnit();
  return f;
}

TIoError TWritePathFiles::Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  const int fd = Fd(Handle);
  if (Way.Path == TWritePath::Gather) {
    if (Gathered == nullptr) return IoErrorFromErrno(ENOMEM);
    const uint32_t n = std::min(Count, Way.Unit - GatheredBytes);
    memcpy(Gathered + GatheredBytes, Buffer, n);
    GatheredBytes += n;
    if (GatheredBytes == Way.Unit) {
      if (TIoError error = WriteWhole(*this, Handle, Gathered, Way.Unit)) return error;
      GatheredBytes = 0;
    }
    Put = n;
    return IoOk();
  }
  if ((Way.Path == TWritePath::Fallocate || Way.Path == TWritePath::FallocateHost) && Reserved.insert(fd).second)
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(ExpectedSize));  // a hint: failure changes nothing
  return TPosixFiles::Write(Handle, Buffer, Count, Put);
}

TIoError TWritePathFiles::Close(TFileHandle Handle) {
  Reserved.erase(Fd(Handle));
  const TIoError failed = GatheredBytes > 0 ? WriteWhole(*this, Handle, Gathered, GatheredBytes) : IoOk();
  GatheredBytes = 0;
  const TIoError closed = TPosixFiles::Close(Handle);
  return failed ? failed : closed;
}

}  // namespace bench
