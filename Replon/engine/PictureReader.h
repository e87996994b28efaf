// CPictureReader: one channel's compressed frames, read from its data
// source a picture at a time for the decoder. The recorder stores each
// slice of an H.264 picture as a frame of its own, so a pull hands on what
// rides in front of a picture's first slice (the slices that end the
// picture before, audio, parameter sets) and that slice; the picture's
// later slices follow on the next pull, or CompletePicture hands them on
// and holds the next picture's first slice back. Of every other stream a
// frame is a picture.
//
// This level groups frames; whether the slices within a picture make a
// whole picture is the decoder's judge (clientkit/codec/lav/SliceJudge.h).
//
// Engine thread only: the engine owns one reader per channel and passes
// the channel's current source to each call (a relisted range replaces it).
#pragma once

#include <functional>
#include <vector>

#include "Replon/net/DataSource.h"
#include "base/Types.h"

namespace replon {

class CPictureReader {
 public:
  // Takes one frame (to the decoder, or the quick export's queue); false
  // when refused, which ends the read. data is valid for the call only.
  typedef std::function<bool(const BYTE* data, const FrameDesc& desc, const std::vector<int32_t>& times)> Feed;
  // Told of a read that gave no frame: kFrameNone or kFrameEnd.
  typedef std::function<void(int rc)> NoFrame;

  // Frames of one picture a pull takes at most (slices and what rides along).
  static constexpr int kPictureFrames = 64;

  void Wire(Feed feed, NoFrame noFrame) {
    m_feed = std::move(feed);
    m_noFrame = std::move(noFrame);
  }

  // One frame to the feed: the one held back first. True when it was taken.
  bool PullFrame(C264DataSource& source);
  // Up to and with the next picture's first frame (at most kPictureFrames).
  // True when a picture was begun.
  bool PullPicture(C264DataSource& source);
  // The rest of the picture begun last, so that it decodes now; the next
  // picture's first frame is held back. Nothing while a frame is held.
  void CompletePicture(C264DataSource& source);
  // Forgets the frame held back (read before a seek or a flush).
  void DropHeld() { m_held.valid = false; }
  bool HoldsFrame() const { return m_held.valid; }

  // Whether a frame of a stream of this tag begins a picture: a video
  // frame of any tag but "H264"; of "H264" one with a slice at macroblock
  // 0, or with a video packet that holds no Annex B unit. A packet cut by
  // the frame's end is judged on what it holds.
  static bool BeginsPicture(const std::string& tag, const BYTE* data, const FrameDesc& desc);

 private:
  // The next frame of the source; false (the no-frame report given) when
  // none came. Its bytes stay at the source's buffer until the next read.
  bool Read(C264DataSource& source, FrameDesc& desc);

  Feed m_feed;
  NoFrame m_noFrame;
  std::vector<int32_t> m_times;  // of the frame read last
  struct HeldFrame {
    bool valid = false;
    std::vector<BYTE> data;
    FrameDesc desc{};
    std::vector<int32_t> times;
  } m_held;
};

}  // namespace replon
