#include "bench/write_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix_fd.h"

namespace bench {

namespace {

int Fd(TFileHandle handle) { return static_cast<int>(handle); }

}  // namespace

const TWriteWay WritePaths[8] = {
    {TWritePath::Host, 0, "the host: carry to 256 KiB"},
    {TWritePath::Plain, 0, "plain 32,000-byte writes"},
    {TWritePath::Carry, 4096, "carry to 4 KiB (no copy)"},
    {TWritePath::Carry, 65536, "carry to 64 KiB"},
    {TWritePath::Gather, 262144, "gathered into 256 KiB"},
    {TWritePath::Fallocate, 0, "fallocate + plain"},
    {TWritePath::FallocateHost, 0, "fallocate + the host"},
    {TWritePath::Carry, 1 << 20, "carry to 1 MiB"},
};

void TWritePathHost::TFree::operator()(uint8_t* P) const { ::free(P); }

TWritePathHost::TWritePathHost(const TWriteWay& Chosen, uint64_t Reserve)
    : TPosixHost(0, nullptr), Way(Chosen), ExpectedSize(Reserve) {
  if (Way.Path == TWritePath::Gather) {
    void* p = nullptr;
    if (::posix_memalign(&p, 4096, Way.Unit) == 0) Gathered.reset(static_cast<uint8_t*>(p));
  }
}

int TWritePathHost::PlainWrite(int fd, const void* Buffer, uint32_t Count, uint32_t& Put) {
  ssize_t n;
  do {
    n = ::write(fd, Buffer, Count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IoCodeFromErrno(errno);
  Put = static_cast<uint32_t>(n);
  return 0;
}

int TWritePathHost::WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  const int fd = Fd(Handle);
  switch (Way.Path) {
    case TWritePath::Host: return TPosixHost::WriteFile(Handle, Buffer, Count, Put);
    case TWritePath::Plain: return PlainWrite(fd, Buffer, Count, Put);
    case TWritePath::Carry: {
      std::unique_ptr<TAlignedWriter>& w = Carries[fd];
      if (!w) w = std::make_unique<TAlignedWriter>(fd, 0, Way.Unit);
      size_t put = 0;
      if (int err = w->Write(Buffer, Count, put)) return IoCodeFromErrno(err);
      Put = static_cast<uint32_t>(put);
      return 0;
    }
    case TWritePath::Gather: {
      if (!Gathered) return IoCodeFromErrno(ENOMEM);
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(Count, Way.Unit - GatheredBytes));
      memcpy(Gathered.get() + GatheredBytes, Buffer, n);
      GatheredBytes += n;
      if (GatheredBytes == Way.Unit) {
        if (int err = WriteWhole(fd, Gathered.get(), Way.Unit)) return IoCodeFromErrno(err);
        GatheredBytes = 0;
      }
      Put = n;
      return 0;
    }
    case TWritePath::Fallocate:
    case TWritePath::FallocateHost:
      if (Reserved.insert(fd).second)
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(ExpectedSize));  // a hint: failure changes nothing
      return Way.Path == TWritePath::Fallocate ? PlainWrite(fd, Buffer, Count, Put)
                                                : TPosixHost::WriteFile(Handle, Buffer, Count, Put);
  }
  return IoCodeFromErrno(EINVAL);
}

int TWritePathHost::CloseFile(TFileHandle Handle) {
  const int fd = Fd(Handle);
  Reserved.erase(fd);
  int err = 0;
  if (auto it = Carries.find(fd); it != Carries.end()) {
    err = it->second->Flush();
    Carries.erase(it);
  }
  if (Way.Path == TWritePath::Gather && GatheredBytes > 0) {
    err = WriteWhole(fd, Gathered.get(), GatheredBytes);
    GatheredBytes = 0;
  }
  int closed = TPosixHost::CloseFile(Handle);
  return err != 0 ? IoCodeFromErrno(err) : closed;
}

}  // namespace bench
