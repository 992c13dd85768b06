// Portable: no platform calls.
//
// The progress of the setup program's extraction, which for a large program takes long enough
// for a user to think nothing happens. Nothing is shown when the extraction ends within about a
// second; after that the host's display shows how much of the compressed stream has been read
// (its size is the one the offset table always knows), redrawn a few times a second at most.
#pragma once

#include <cstdint>

#include "runtime/file_channel.h"
#include "runtime/write_sink.h"

constexpr uint64_t ProgressShowAfterMs = 1000;
constexpr uint64_t ProgressRedrawMs = 100;

// Done of Total as a whole percentage, rounded down, so that 100 means everything. A Total of
// 0 has nothing left to do: 100.
unsigned ProgressPercent(uint32_t Done, uint32_t Total);

// When the display is shown and redrawn, from the clock's readings alone.
class TProgressPacer {
 public:
  enum class TAction { None, Show, Update };

  explicit TProgressPacer(uint64_t StartMs) : Start(StartMs) {}
  // What the display is to do at NowMs: Show once ProgressShowAfterMs have passed, then Update
  // whenever ProgressRedrawMs have passed since the last Show or Update.
  TAction At(uint64_t NowMs);
  // After a Show that showed nothing: nothing more is asked for.
  void NothingShown() { State = TState::Off; }
  // Whether the clock still needs reading.
  bool Pending() const { return State != TState::Off; }
  bool Showing() const { return State == TState::Showing; }

 private:
  enum class TState { Waiting, Showing, Off };
  TState State = TState::Waiting;
  uint64_t Start;
  uint64_t Last = 0;
};

// DecompressData from the file Source (SourceLeft bytes at its position) into the file behind
// Dest (at most DestLeft bytes), with the same reads, writes, result and failures, while the
// host's progress display shows the share of SourceLeft read so far for AppName (null: no
// name). Written receives the number of bytes written, also when the result is false. The
// display is closed before this returns or raises.
bool DecompressShowingProgress(TFileChannel& Source, uint32_t SourceLeft, TWriteSink& Dest, uint32_t DestLeft,
                               const char* AppName, uint32_t& Adler, uint64_t& Written);
