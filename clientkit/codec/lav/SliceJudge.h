// CSliceJudge: whether an H.264 slice, read from its header, belongs to
// the picture the decoder has in hand, begins the next one, repeats one
// given, or shows that a picture lost a part (a slice lost or cut, a
// reference picture missing). The decoder decodes from a key picture on,
// passes repeats by and starts again at the next key picture after a
// broken one, so a picture with holes is never shown.
//
// This level judges slices; grouping a recording's frames into pictures
// is the playback engine's (Replon/engine/PictureReader.h).
//
// One decoder's, called on the thread that decodes; OnBand from inside
// libavcodec's decode call, on its slice threads too (the slices of one
// packet decode side by side, their rows reported out of order).
#pragma once

#include <array>
#include <vector>

#include "base/Mutex.h"
#include "clientkit/codec/lav/H264Headers.h"

namespace clientkit {
namespace lav {

class CSliceJudge {
 public:
  enum Verdict {
    kNewPicture,  // begins the next picture
    kNextSlice,   // continues the picture in hand
    kDuplicate,   // a slice given already
    kBroken,      // the picture in hand, or the one between, lost a part
    kUnread,      // its header could not be read, or it is redundant: left to the decoder
  };

  // Since the last Reset a key picture has begun: until then the later
  // slices of a picture whose first one was never given, and pictures
  // that refer to none given, only make pictures with holes.
  bool Begun() const { return m_begun; }
  void Begin() { m_begun = true; }
  // read: whether the header was read into s. rowsPending: the slices
  // before it are not decoded yet (they go to the decoder together with
  // it), so where they ended is told later, by Deferred.
  Verdict Judge(bool read, const SliceHeader& s, bool rowsPending = false) const;
  // The slice is given to the decoder as judged.
  void Track(Verdict v, const SliceHeader& s);
  // A slice judged kNextSlice with rows pending, before its Track: the
  // rows the slice before it must decode are checked by Deferred.
  void Defer(const SliceHeader& s);
  // Once the deferred slices are decoded: whether each slice before them
  // decoded every row up to the next one's (none cut short). Forgets them.
  bool Deferred();
  // The decoder starts afresh (opened, flushed, a slice refused).
  void Reset();
  // libavcodec's report of lines decoded: bottom, the band's last line
  // plus one, of a picture of this height.
  void OnBand(int bottom, int pictureHeight);

 private:
  // The most rows a picture has (frames of kMaxPictureSide lines).
  static constexpr int kMaxRows = 8192 / 16 + 1;
  // The macroblock row a band reports finished (-1: none); the picture's
  // last when it reaches its bottom.
  static int RowOfBand(int bottom, int pictureHeight);

  // Every field but m_band is the decoding thread's alone, which reads
  // them without the lock; OnBand, on the slice threads too, writes m_band.
  bool m_begun = false;
  mutable CMutex m_bands;
  // Rows [first, end) each to be reported once the deferred slices are in.
  std::vector<std::array<int, 2>> m_deferred;
  // The picture being decoded, as its slice headers tell.
  struct Picture {
    bool known = false;  // its first slice was read
    SliceHeader first;
    int lastFirstMb = 0;
    bool checkRows = false;  // a frame of single macroblock rows
  } m_pic;
  // What the decoder's finished macroblock rows tell of m_pic.
  struct Bands {
    bool open = false;  // its last macroblock row is not decoded yet
    int rowsDone = 0;
    std::array<bool, kMaxRows> rows{};  // the rows reported
  } m_band GUARDED_BY(m_bands);
  bool m_refKnown = false;
  int m_prevRefFrameNum = 0;
};

}  // namespace lav
}  // namespace clientkit
