// CPlayChannel: one channel of the playback engine, what the engine's
// `int ch` stands for: its data source and that source's picture reader,
// its decoder, the pictures decoded and not yet shown, the picture shown
// last, the export's packet queue, and where its pictures show on screen.
// The engine (CH264Player) owns kPlayerChannels of them for its life and
// keeps the clock, the command queue and the loop over them; a channel
// knows nothing of the clock but what a call passes in.
//
// Threads: the engine thread opens, feeds, seeks and closes a channel (a
// test's own thread while the engine's is not started); the caller's
// thread sets what the next open command takes (path, files, the stream's
// server values) before it posts the command, and reads the atomics; the
// decoder's thread puts pictures into `decoded` and uses `scaler`.
// Locks: decoded.lock guards decoded.frames and lastFrame (GetFrameBitmap
// reads lastFrame from the caller's thread); packets.lock guards the
// export's queue; the engine's audio lock is taken after decoded.lock.
// Everything else is the engine thread's alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/PictureReader.h"
#include "Replon/engine/PlayerRecords.h"
#include "Replon/net/DataSource.h"
#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/Swscale.h"

namespace replon {

class CD3DSystem2;

class CPlayChannel {
 public:
  // ---- engine thread: reads into the decoder, and the decoder itself
  // Whether the channel has a source and a decoder to feed; the pulls read
  // nothing (false) otherwise. PullFrame: one compressed frame to the
  // decoder; PullPicture: up to a picture's first frame; CompletePicture:
  // the rest of the picture begun, so that it decodes now (PictureReader.h).
  bool CanPull() const;
  bool PullFrame();
  bool PullPicture();
  void CompletePicture();
  // Until the decoder has taken every frame fed to it.
  void WaitDecoder();
  // Pictures held ahead: decoded, and those the decoder's queue holds by
  // the decoder's own count (a picture of several slices once).
  size_t Buffered();
  void FlushDecoder();
  // Stopped, emptied and gone; nothing without a decoder.
  void CloseDecoder();
  // The decoder waited for, then the decoded pictures, the export's
  // packets and the frame the reader held back dropped; returns how many
  // pictures went unseen.
  size_t Flush();

  // ---- engine thread: what the reader hands on
  // The decoder made anew for the source's tag by make (the source's header
  // opened, callback and context set, started); false without a source or
  // when make gives none or it does not start.
  typedef std::function<std::unique_ptr<clientkit::CAVDecoder>(const std::string& tag)> DecoderMaker;
  bool RecreateDecoder(const DecoderMaker& make, clientkit::AVDecodeCallBack callback, void* context);
  // A frame read to the quick export's queue (toExport) or to the decoder.
  bool Deliver(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times, bool toExport);
  // A read gave no frame: true when the end is to be told (kFrameEnd);
  // else the channel ends once its source has.
  bool NoFrame(int rc);

  // ---- engine thread: seeks and steps
  // The source moved to the key picture at or before time (the frame read
  // before it forgotten): seekTime is the one reached; false when the
  // source refused, with nothing else changed. Sought back into its data,
  // a channel held at the end of it decodes again.
  bool SeekSource(int32_t time);
  // Decodes up to the picture at time (or the data's end); thin: B frames
  // dropped meanwhile, then the source set back to dropMode.
  void DecodeUntil(int32_t time, bool thin, int dropMode);
  // The picture the seek reached, whole and decoded.
  void DecodeOnePicture();
  // The decoded picture right after the one shown, decoding on as far as
  // needed, left at the list's front for the tick to show; false when
  // there is none. Its time in `time`. `anew`: decoded again since it was
  // shown.
  bool NextPicture(bool anew, int32_t& time);
  // The decoded picture right before the one shown, left at the list's
  // back, what lies after it dropped; false while it is not decoded (a
  // group further back must be refilled first).
  bool TakePrevious(int32_t& time);

  // ---- engine thread: the tick
  // What the tick tells a channel of the engine's state.
  struct TickView {
    int32_t clock = 0;
    int32_t end = 0;       // of the range
    int32_t showFrom = 0;  // pictures before it are passed over, not shown
    bool fastSearch = false;
    bool stepOnly = false;  // one picture only: the one a step reached
  };
  struct TakenDue {
    bool fresh = false;  // a picture not yet shown is in lastFrame
    int unseen = 0;      // pictures passed over unseen behind a newer one
    bool gap = false;    // the next picture lies after the clock, at gapAt
    int32_t gapAt = 0;
  };
  // Into lastFrame: the latest decoded picture not after the clock; ends
  // the channel at the range's end. stopsSearch (may be empty) sees each
  // picture taken from showFrom on and stops the take at a hit.
  TakenDue TakeDueForward(const TickView& view, const std::function<bool(const FrameRecord&)>& stopsSearch);
  // Into lastFrame: the earliest decoded picture not before the clock;
  // ends the channel at time 0 or with nothing earlier to refill from.
  bool TakeDueBackward(int32_t clock, bool stepOnly);

  // ---- engine thread: drawing
  // Paused: into lastFrame the first decoded picture from showFrom on,
  // unless one at or after showFrom and not after clock is shown already
  // or it is the one shown; true when one was taken.
  bool TakePreview(int32_t showFrom, int32_t clock);
  // The picture to draw of frame: its own data, or in copy with every
  // plane cut to 120 rows for the cameras ("4HKH") that send 176 x 128
  // with 8 rows that belong to no picture; height is the one drawn.
  const BYTE* TrimPicture(const FrameRecord& frame, std::vector<BYTE>& copy, int& height) const;
  // The display slot's surface made anew for a picture of another size
  // (its zoom cleared); width and height follow once it is made.
  void FitSurface(CD3DSystem2& renderer, int w, int h);
  // The picture in lastFrame is on screen: its time and rate kept.
  void MarkShown();

  // ---- decoder thread
  // A decoded picture into the list: at its end, or in time order while
  // playing backward (a group decoded again replaces its pictures).
  void PutPicture(FrameRecord r, bool reverse);

  // ---- any thread
  // The time of the first decoded picture after clock, or -1.
  int32_t NextDecodedAfter(int32_t clock);

  // ---- read from any thread
  std::atomic<bool> open{false};  // source and decoder are set
  std::atomic<int> width{0}, height{0};  // of the channel's surface
  std::atomic<bool> endOfData{false};    // played out what it was given
  std::atomic<int> displaySlot{0};       // where its pictures show (swapped by command 9)
  // The time of the last key picture a seek reached (backward play refills
  // from before it), and of the picture shown last.
  std::atomic<int32_t> seekTime{0};
  std::atomic<int32_t> shownTime{0};
  // A recording gap was reported and no picture has come since.
  std::atomic<bool> waiting{false};
  // A picture was read since the tick last looked: past the range end the
  // channel ends only once a read gives none.
  std::atomic<bool> readSinceTick{false};

  // ---- engine thread (read by callers only through the engine's getters)
  std::unique_ptr<C264DataSource> source;  // null: the channel is closed
  int camera = 0;
  bool stream = false;  // fed by a live stream (command 12)
  std::unique_ptr<clientkit::CAVDecoder> decoder;
  CPictureReader reader;  // over source, wired by the engine to its decoder feed
  int frameRate = 30000;  // thousandths of a frame per second, of the picture shown last
  int keyWidth = 0, keyHeight = 0;  // of the last key frame the quick export queued
  int32_t lastPullTime = 0;         // of the frame read last
  bool newStreamHeader = false;     // a read brought a new stream header (the decoder made anew)

  // ---- under their own locks (above)
  FrameList decoded;
  FrameRecord lastFrame;
  FrameList packets;
  std::unique_ptr<clientkit::Cswscale> scaler;  // decoder thread: pictures wider than the surface limit

  // ---- set on the caller's thread, then taken by the command it posts
  std::string path;                // command 11's first file, command 12's URL
  std::vector<std::string> files;  // the files command 11 opens, path first
  std::string serverType;
  int serverVersion[4] = {};
  DWORD streamSession = 0;
};

// The name the viewer and the tests know the channel by.
using ChannelSlot = CPlayChannel;

}  // namespace replon
