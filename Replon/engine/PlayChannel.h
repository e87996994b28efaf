// CPlayChannel: one channel of the playback engine, what the engine's
// `int ch` stands for: its data source and that source's picture reader,
// its decoder, the pictures decoded and not yet shown, the picture shown
// last, the export's packet queue, and where its pictures show on screen.
// The engine (CPlayEngine) owns kPlayerChannels of them for its life and
// keeps the clock, the commands and the loop over them; a channel
// knows nothing of the clock but what a call passes in (TickView, the
// engine's state as the channel needs it), and holds no pointer back.
//
// Threads, as the fields below are grouped: the engine thread opens,
// feeds, seeks, shows and closes a channel (a test's own thread while the
// engine's is not started) and alone writes the atomics, which any thread
// reads; the caller's thread sets what the next open command takes (the
// files, the stream's server values) before it posts the command; the
// decoder's thread runs OnFrame, which puts pictures into the decoded list
// (and audio into the engine's list) and uses the scaler.
// Locks: the decoded list's lock guards its frames and the packet list's
// its own (both checked: FrameList). lastFrame is written by the engine
// thread alone, under the decoded list's lock, and read there without it;
// any other thread copies it under the lock (CopyLastPicture). The
// engine's audio lock is taken after the decoded list's.
// Everything else is the engine thread's alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/PictureReader.h"
#include "Replon/engine/PlayerCommands.h"
#include "Replon/engine/PlayerRecords.h"
#include "Replon/net/DataSource.h"
#include "clientkit/codec/AVDecoder.h"
#include "clientkit/codec/Swscale.h"

namespace replon {

class CD3DSystem2;

class CPlayChannel {
 public:
  // Pictures held ahead, decoded or still queued for the decoder: the feed
  // stops there, and backward play refills a group below it.
  static constexpr size_t kMaxDecoded = 10;

  // What the engine tells a channel of its state, for a tick or a seek.
  struct TickView {
    int32_t clock = 0;
    int32_t end = 0;       // of the range
    int32_t showFrom = 0;  // pictures before it are passed over, not shown
    int dropMode = 0;      // the engine's, the same for every channel
    bool fastSearch = false;
    bool stepOnly = false;       // one picture only: the one a step reached
    clientkit::HWND notify = 0;  // told of a seek the source refused (1128)
  };

  // number: the channel's place among the engine's, which its messages
  // carry, and its display slot until a swap.
  explicit CPlayChannel(int number) : m_number(number), m_displaySlot(number) {}

  // ---- engine thread: open and close
  // Opens on source with decoder, opened with its header: the surface
  // made for the decoder's picture size and cleared, the decoder started
  // with callback and context, the source playing, from time 0.
  void Open(std::unique_ptr<C264DataSource> source, std::unique_ptr<clientkit::CAVDecoder> decoder,
            CD3DSystem2& renderer, clientkit::AVDecodeCallBack callback, void* context);
  // Played on: the decoder's callback set and the decoder started unless
  // it runs already, the source playing.
  void Play(clientkit::AVDecodeCallBack callback, void* context);
  // Stopped and emptied (audio too), its surface gone; the display slot
  // stays. False when it was not open.
  bool Close(CD3DSystem2& renderer, FrameList& audio);
  // Shown by the tick: open, and in browse mode or the one selected.
  bool IsShown(int playMode, int selected) const;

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
  void WaitDecoder() const;
  // Pictures held ahead: decoded, and those the decoder's queue holds by
  // the decoder's own count (a picture of several slices once).
  size_t Buffered();
  void FlushDecoder();
  // Stopped, emptied and gone; nothing without a decoder.
  void CloseDecoder();
  // The decoder waited for, then the decoded pictures (counted unseen),
  // the export's packets and the frame the reader held back dropped, and
  // the engine's audio list emptied: what was decoded is of no use after a
  // seek or a turn.
  void Flush(FrameList& audio);

  // ---- engine thread: what the reader hands on
  // The decoder made anew for the source's tag by make (the source's header
  // opened, callback and context set, started); false without a source or
  // when make gives none or it does not start.
  typedef std::function<std::unique_ptr<clientkit::CAVDecoder>(const std::string& tag)> DecoderMaker;
  bool RecreateDecoder(const DecoderMaker& make, clientkit::AVDecodeCallBack callback, void* context);
  // A frame read: its time kept; one that brings a new stream header (flag
  // bit 0) first gets the channel a decoder made anew (false when that
  // fails); then to the packet sink when one is set, else to the decoder.
  bool Feed(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times, const DecoderMaker& make,
            clientkit::AVDecodeCallBack callback, void* context);
  // A frame read to the packet sink when one is set, else to the decoder.
  bool Deliver(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times);
  // The fisheye mounting position of the source's camera (0-2), -1 for none.
  int LensPosition() const;
  // A read gave no frame: true when the end is to be told (kFrameEnd);
  // else the channel ends once its source has.
  bool NoFrame(int rc);

  // ---- engine thread: seeks and steps
  // Sought to time, from 0 to view.end (else, or without a source,
  // nothing happens): decoded up to it (precise; switchMode: B frames
  // dropped meanwhile unless the engine's drop mode keeps key frames
  // only), or up to its key picture only. showFrom, where the engine shows
  // pictures from, becomes time, or 0 for the key picture. A source that
  // refuses is told (1128 with lParam 0 to view.notify).
  void Seek(int32_t time, bool precise, bool switchMode, const TickView& view, int32_t& showFrom);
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
  // The same, refilling backward group by group (Seek) as far as needed.
  bool PreviousPicture(const TickView& view, int32_t& time, int32_t& showFrom);

  // ---- engine thread: the tick
  // What the tick asks of a shown channel beside its view.
  struct DueSteps {
    bool reverse = false;
    // Playing forward, not searching: the decoder works on while the tick
    // draws.
    bool playing = false;
    bool redraw = false;  // the picture shown drawn again, though not new
    // Sees each picture taken forward from showFrom on and stops the take
    // at a hit (may be empty).
    std::function<bool(const FrameRecord&)> stopsSearch;
    // The next picture lies after the clock, at next: told before a
    // picture is drawn.
    std::function<void(int32_t next)> gap;
    // Draws the picture taken (the engine's filters, hook and output).
    std::function<void(const FrameRecord&)> draw;
  };
  struct Shown {
    bool drawn = false;    // a picture was drawn and marked shown
    bool gapOver = false;  // it ends a gap reported before this tick
    bool burst = false;    // still reading through pictures due (InBurst)
    bool ended = false;    // at the end of its data with nothing decoded
  };
  // The tick's turn of a shown channel. Playing forward, the decoder keeps
  // working while the tick draws: what is decoded by now is taken, the
  // rest on a later tick; at the end of the data, and past the range end,
  // the decoder is waited for, so the channel ends after its last
  // pictures. Then the picture due by the clock into lastFrame (backward:
  // TakeDueBackward; forward: TakeDueForward, and while playing what is
  // still due read and taken, up to kDueRounds times, the newest kept),
  // a gap told, and a picture not yet shown (any, with redraw) drawn and
  // marked shown. showFrom: the engine's, which a backward refill moves.
  static constexpr int kDueRounds = 4;
  Shown ShowDue(const TickView& view, const DueSteps& steps, int32_t& showFrom);
  // Reads on while the pictures read last are stamped alike (within
  // kAlikeMs of the one before) and due by clock, up to the buffer limit,
  // and only while the decoder has decoded all it was fed. A camera's
  // backlog after a stall is stamped all at once: two a tick would leave
  // the clock running away from pictures that are all due. Pictures
  // stamped apart that trail the clock are a lag, the drop mode's to meet.
  // False when nothing was read.
  static constexpr int32_t kAlikeMs = 2;
  bool PullDue(int32_t clock);
  // The pictures read last are stamped alike and due by clock, and more
  // are to come: what PullDue had no room for this tick.
  bool InBurst(int32_t clock) const;
  // Nothing shown, decoded or queued yet: up to the buffer limit of
  // pictures read for the decoder. A file cut badly begins with what does
  // not decode (a key picture's later slice without its parameter sets);
  // its first picture that decodes is what the paused preview shows.
  void FeedToFirstPicture();
  // The gap to next, the channel's next picture after clock, is beyond
  // what is waited out: 10 s, or 1.25 s for each unit of speed above 1x.
  static bool IsGap(int32_t next, int32_t clock, float speed);
  // How far the picture shown trails the clock in the direction of play.
  int32_t Lag(int32_t clock, bool reverse) const;

  // ---- engine thread: drawing
  // Paused: into lastFrame the first decoded picture from showFrom on,
  // unless one at or after showFrom and not after clock is shown already
  // or it is the one shown; true when one was taken.
  bool TakePreview(int32_t showFrom, int32_t clock);
  // What of a frame is drawn on the channel's surface: its bytes (the
  // frame's own, or copy with the cut rows left out) or the decoder's
  // frame (the cut rows left out of its planes, not copied out of them),
  // and the size drawn, which the surface is fitted to. False when the
  // frame holds too little.
  struct Drawable {
    const BYTE* bytes = nullptr;  // null: the decoder's frame in picture
    clientkit::CDecodedPicture picture;
    int width = 0, height = 0;
  };
  bool PrepareDraw(const FrameRecord& frame, std::vector<BYTE>& copy, CD3DSystem2& renderer, Drawable& drawable);
  // The picture in lastFrame is on screen: its time and rate kept.
  void MarkShown();
  // Held at the end of the data: the last picture decoded into lastFrame,
  // the rest dropped, and shown; its time, -1 for none.
  int32_t HoldLast();

  // ---- decoder thread
  // A decoded frame. A picture goes into the list (PutPicture), shrunk
  // to maxWidth when wider; audio into audio, null while the channel's
  // audio is not played (not the one selected, backward or not at 1x).
  // True when a picture went in.
  bool OnFrame(const BYTE* data, int size, const clientkit::AVFrameInfo& info, int channels, int rate, int maxWidth,
               bool reverse, FrameList* audio);
  // A picture handed over as the decoder's frame: into the list as it is
  // (the frame held, never written), or shrunk into bytes when wider than
  // maxWidth. True when it went in.
  bool OnPicture(const clientkit::CDecodedPicture& picture, const clientkit::AVFrameInfo& info, int maxWidth,
                 bool reverse);
  // A decoded picture into the list: at its end, or in time order while
  // playing backward (a group decoded again replaces its pictures).
  void PutPicture(FrameRecord r, bool reverse);

  // ---- any thread
  // The time of the first decoded picture after clock, or -1.
  int32_t NextDecodedAfter(int32_t clock);
  // The picture shown last (empty for none), copied under the list's lock.
  FrameRecord CopyLastPicture() const;
  // The pictures held: those decoded and not yet shown, then the one shown
  // last when there is one; copied under the list's lock.
  std::vector<FrameRecord> CopyHeldPictures() const;
  size_t DecodedCount() const { return m_decoded.Size(); }
  int Number() const { return m_number; }
  bool IsOpen() const { return m_open.load(); }
  int Width() const { return m_width.load(); }  // of the channel's surface
  int Height() const { return m_height.load(); }
  bool EndOfData() const { return m_endOfData.load(); }
  int DisplaySlot() const { return m_displaySlot.load(); }
  int32_t SeekTime() const { return m_seekTime.load(); }
  int32_t ShownTime() const { return m_shownTime.load(); }
  bool IsWaiting() const { return m_waiting.load(); }
  int Seeks() const { return m_seeks.load(); }
  int Unseen() const { return m_unseen.load(); }

  // ---- engine thread (a caller reads them once the command that set them is done)
  C264DataSource* Source() const { return m_source.get(); }  // null: closed
  int Camera() const { return m_camera; }
  bool IsStream() const { return m_stream; }  // fed by a live stream (command 12)
  int FrameRate() const { return m_frameRate; }
  void SetCamera(int camera) { m_camera = camera; }
  void MarkStream() { m_stream = true; }
  // Swapped by command 9.
  void SetDisplaySlot(int slot) { m_displaySlot = slot; }
  // A picture taken behind a newer one on the same tick: never drawn.
  void CountUnseen() { ++m_unseen; }
  // A recording gap was reported: waiting until a picture comes.
  void MarkWaiting() { m_waiting = true; }
  // Not at the end of its data (sought, or no longer keeping key frames only).
  void ResumeData() { m_endOfData = false; }
  // The source's drop mode set (DS_DropMode).
  void SetDropMode(int mode);
  // Held at the end of its data: nothing read on, the frame the reader
  // held back dropped.
  void HoldAtEnd();
  // The seek and shown times back to the start, for a range opened anew.
  void ForgetTimes();
  // The source's frames into feed, its reads that give none into noFrame.
  void WireReader(CPictureReader::Feed feed, CPictureReader::NoFrame noFrame);
  // The source swapped for source (already playing, at its drop modes):
  // the decoder flushed and what was decoded dropped (audio too); the
  // channel no longer at the end of its data. The old source closes.
  void ReplaceSource(std::unique_ptr<C264DataSource> source, FrameList& audio);
  // The picture shown last, read without the list's lock: only this
  // thread writes it.
  const FrameRecord& LastPicture() const { return m_lastFrame; }
  // The time of the frame read last; a read brought a new stream header
  // since ClearNewStreamHeader.
  int32_t LastPullTime() const { return m_lastPullTime; }
  bool NewStreamHeader() const { return m_newStreamHeader; }
  void ClearNewStreamHeader() { m_newStreamHeader = false; }
  // The lists as the export reads them (each under its own lock).
  FrameList& Decoded() { return m_decoded; }
  FrameList& Packets() { return m_packets; }
  // The quick export's queue: frames read go to sink instead of the
  // decoder while one is set (empty: none).
  typedef std::function<void(const BYTE* frame, int length, const std::vector<int32_t>& times)> PacketSink;
  void SetPacketSink(PacketSink sink) { m_packetSink = std::move(sink); }
  // A frame to the decoder as it was read (the quick export's audio).
  void DecodeAsRead(const BYTE* frame, int length, const std::vector<int32_t>& times);

  // ---- set on the caller's thread, then taken by the command it posts
  // Command 11: the files it opens, in the order played.
  void SetFiles(const std::vector<std::string>& files);
  std::vector<std::string> TakeFiles() { return std::move(m_files); }
  // Command 12: the stream's URL and server values.
  struct StreamSource {
    std::string url;
    std::string serverType;
    int serverVersion[4] = {};
    DWORD session = 0;
  };
  void SetStreamSource(StreamSource s) { m_streamSource = std::move(s); }
  const StreamSource& GetStreamSource() const { return m_streamSource; }

 private:
  struct TakenDue {
    bool fresh = false;  // a picture not yet shown is in lastFrame
    bool gap = false;    // the next picture lies after the clock, at gapAt
    int32_t gapAt = 0;
  };
  // Into lastFrame: the latest decoded picture not after the clock; ends
  // the channel at the range's end. Those passed over behind a newer one
  // count unseen. stopsSearch (may be empty) sees each picture taken from
  // showFrom on and stops the take at a hit.
  TakenDue TakeDueForward(const TickView& view, const std::function<bool(const FrameRecord&)>& stopsSearch);
  // Into lastFrame: the earliest decoded picture not before the clock,
  // the list refilled first by a group before the key picture reached
  // last (Seek, so showFrom as there); ends the channel at time 0 or with
  // nothing earlier to refill from. True when it is one not yet shown.
  bool TakeDueBackward(const TickView& view, int32_t& showFrom);
  // The picture to draw of frame: its own data, or in copy with every
  // plane cut to 120 rows for the cameras ("4HKH") that send 176 x 128
  // with 8 rows that belong to no picture; height is the one drawn.
  const BYTE* TrimPicture(const FrameRecord& frame, std::vector<BYTE>& copy, int& height) const;
  // The rows of a w x h picture drawn: those cameras' 120 of 128, else h.
  int DrawnHeight(int w, int h) const;
  // The display slot's surface made anew for a picture of another size
  // (its zoom cleared); width and height follow once it is made.
  void FitSurface(CD3DSystem2& renderer, int w, int h);
  // A picture is on screen after a gap reported before this tick
  // (wasWaiting) and not since over: true once, the gap then over.
  bool EndGap(bool wasWaiting);

  const int m_number;

  // ---- written on the engine thread, read from any thread
  std::atomic<bool> m_open{false};           // source and decoder are set
  std::atomic<int> m_width{0}, m_height{0};  // of the channel's surface
  std::atomic<bool> m_endOfData{false};      // played out what it was given
  std::atomic<int> m_displaySlot{0};         // where its pictures show
  // The time of the last key picture a seek reached (backward play refills
  // from before it), and of the picture shown last.
  std::atomic<int32_t> m_seekTime{0};
  std::atomic<int32_t> m_shownTime{0};
  // A recording gap was reported and no picture has come since.
  std::atomic<bool> m_waiting{false};
  // A picture was read since the tick last looked: past the range end the
  // channel ends only once a read gives none.
  std::atomic<bool> m_readSinceTick{false};
  // Counted for the benchmark: data-source seeks asked, and pictures
  // passed over unseen (older than the clock behind a newer one, or
  // flushed).
  std::atomic<int> m_seeks{0};
  std::atomic<int> m_unseen{0};

  // ---- the engine thread's alone
  std::unique_ptr<C264DataSource> m_source;  // null: the channel is closed
  int m_camera = 0;
  bool m_stream = false;
  std::unique_ptr<clientkit::CAVDecoder> m_decoder;
  CPictureReader m_reader;         // over m_source, wired by the engine to its decoder feed
  int m_frameRate = 30000;         // thousandths of a frame per second, of the picture shown last
  int32_t m_lastPullTime = 0;      // of the frame read last
  int32_t m_pullStep = 0;          // how far the last PullPicture moved m_lastPullTime
  bool m_newStreamHeader = false;  // a read brought a new stream header (the decoder made anew)
  PacketSink m_packetSink;

  // ---- under their own locks
  // The decoder thread puts pictures into m_decoded, the engine thread
  // takes them out; the export's packets come and go on the engine thread.
  mutable FrameList m_decoded;
  FrameList m_packets;
  // Written by the engine thread alone, under m_decoded.lock, and read
  // there without it (LastPicture); any other thread reads it under the
  // lock (CopyLastPicture).
  FrameRecord m_lastFrame;

  // ---- the decoder thread's: pictures wider than the surface limit
  std::unique_ptr<clientkit::Cswscale> m_scaler;

  // ---- set on the caller's thread, then taken by the command it posts
  std::vector<std::string> m_files;  // the files command 11 opens
  StreamSource m_streamSource;
};

// The name the viewer and the tests know the channel by.
using ChannelSlot = CPlayChannel;

}  // namespace replon
