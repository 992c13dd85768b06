// Portable: no platform calls.
#include "loader/progress.h"

#include "host/host.h"
#include "inflate/inflate_stream.h"

unsigned ProgressPercent(uint32_t Done, uint32_t Total) {
  if (Done >= Total) return 100;
  return static_cast<unsigned>(uint64_t{Done} * 100 / Total);
}

TProgressPacer::TAction TProgressPacer::At(uint64_t NowMs) {
  // A reading before the last one counts as no time passed.
  switch (State) {
    case TState::Waiting:
      if (NowMs < Start || NowMs - Start < ProgressShowAfterMs) return TAction::None;
      State = TState::Showing;
      Last = NowMs;
      return TAction::Show;
    case TState::Showing:
      if (NowMs < Last || NowMs - Last < ProgressRedrawMs) return TAction::None;
      Last = NowMs;
      return TAction::Update;
    case TState::Off:
      break;
  }
  return TAction::None;
}

namespace {

// The display of one extraction over the current host: its clock starts with the extraction,
// and what it showed is closed when the extraction ends, whichever way.
class TExtractionProgress {
 public:
  TExtractionProgress(const char* appName, uint32_t total)
      : AppName(appName != nullptr ? appName : ""), Total(total), Pacer(Host().MonotonicMs()) {}
  ~TExtractionProgress() {
    if (Pacer.Showing()) Host().CloseProgress();
  }
  TExtractionProgress(const TExtractionProgress&) = delete;
  TExtractionProgress& operator=(const TExtractionProgress&) = delete;

  // After each read, with what the source has left: a clock reading, and rarely more.
  void Read(uint32_t sourceLeft) {
    if (!Pacer.Pending()) return;
    switch (Pacer.At(Host().MonotonicMs())) {
      case TProgressPacer::TAction::Show:
        if (!Host().ShowProgress(AppName, ProgressPercent(Total - sourceLeft, Total))) Pacer.NothingShown();
        break;
      case TProgressPacer::TAction::Update:
        Host().UpdateProgress(ProgressPercent(Total - sourceLeft, Total));
        break;
      case TProgressPacer::TAction::None:
        break;
    }
  }

 private:
  const char* AppName;
  uint32_t Total;
  TProgressPacer Pacer;
};

// The inflater's own callbacks over the inflater's own record; the read tells the display how
// far it has come. The read side is where the consumed bytes are known, and it is called once
// per 32,000 compressed bytes: never more often than the write side.
struct TProgressIO {
  TDecompressIO IO;
  TExtractionProgress& Progress;
  // What the write side took: a destination without a limit counts nothing of its own.
  uint64_t Written = 0;
};

uint16_t ReadShowingProgress(void* Buf, uint16_t Count, void* Data) {
  auto& io = *static_cast<TProgressIO*>(Data);
  uint16_t got = ReadFromSource(Buf, Count, &io.IO);
  io.Progress.Read(io.IO.Source.Left);
  return got;
}

uint16_t WriteToDestOf(const void* Buf, uint16_t Count, void* Data) {
  auto& io = *static_cast<TProgressIO*>(Data);
  // No program the offset table can describe is longer than 32 bits count, limit or none.
  const uint64_t room = uint64_t{0xFFFFFFFFu} - io.Written;
  if (Count > room) Count = static_cast<uint16_t>(room);
  const uint16_t put = Count > 0 ? WriteToDest(Buf, Count, &io.IO) : 0;
  io.Written += put;
  return put;
}

}  // namespace

bool DecompressShowingProgress(TFileChannel& Source, uint32_t SourceLeft, TWriteSink& Dest, uint32_t DestLeft,
                               const char* AppName, uint32_t& Adler, uint64_t& Written) {
  TExtractionProgress progress(AppName, SourceLeft);
  TDecompressSource source = TDecompressSource::FromFile(Source, SourceLeft);
  TDecompressDest dest = TDecompressDest::IntoFile(Dest, DestLeft);
  TProgressIO io{{source, dest}, progress};
  Written = 0;
  // Counted on every way out, a failure's too.
  struct TCount {
    TProgressIO& IO;
    uint64_t& Into;
    ~TCount() { Into = IO.Written; }
  } count{io, Written};
  return InflateStream(ReadShowingProgress, WriteToDestOf, &io, Adler);
}
