#include "bench/write_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {

namespace {

int Fd(TFileHandle handle) { return static_cast<int>(handle); }

}  // namespace

const TWriteWay WritePaths[7] = {
    {TWritePath::Host, 0, "the loader: sink to 256 KiB"},
    {TWritePath::Sink, 1, "plain 32,000-byte writes"},
    {TWritePath::Sink, 4096, "sink to 4 KiB"},
    {TWritePath::Sink, 65536, "sink to 64 KiB"},
    {TWritePath::Fallocate, 1, "fallocate + plain"},
    {TWritePath::FallocateHost, 0, "fallocate + the loader"},
    {TWritePath::Sink, 1 << 20, "sink to 1 MiB"},
};

TWritePathHost::TWritePathHost(const TWriteWay& Chosen, uint64_t Reserve)
    : TPosixHost(0, nullptr), Outputs(Chosen, Reserve) {}

TFileChannel TWritePathHost::CreateOutput(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + Path + ": " + strerror(errno));
  TFileChannel f;
  f.Device = &Outputs;
  f.Handle = fd;
  f.File = TFaultFile::Named;
  f.WriteUnit = Outputs.Way.Unit != 0 ? Outputs.Way.Unit : HostWriteUnit();
  return f;
}

TIoError TWritePathFiles::Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  const int fd = Fd(Handle);
  if ((Way.Path == TWritePath::Fallocate || Way.Path == TWritePath::FallocateHost) && Reserved.insert(fd).second)
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(ExpectedSize));  // a hint: failure changes nothing
  return TPosixFiles::Write(Handle, Buffer, Count, Put);
}

TIoError TWritePathFiles::Close(TFileHandle Handle) {
  Reserved.erase(Fd(Handle));
  return TPosixFiles::Close(Handle);
}

}  // namespace bench
