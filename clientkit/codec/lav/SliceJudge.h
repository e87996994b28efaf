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
// One decoder's, called on the thread that decodes (OnBand from inside
// libavcodec's decode call on that thread).
#pragma once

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
  // read: whether the header was read into s.
  Verdict Judge(bool read, const SliceHeader& s) const;
  // The slice is given to the decoder as judged.
  void Track(Verdict v, const SliceHeader& s);
  // The decoder starts afresh (opened, flushed, a slice refused).
  void Reset();
  // libavcodec's report of lines decoded: bottom, the band's last line
  // plus one, of a picture of this height.
  void OnBand(int bottom, int pictureHeight);

 private:
  bool m_begun = false;
  // The picture being decoded, as its slice headers and the decoder's
  // finished macroblock rows tell.
  struct Picture {
    bool known = false;  // its first slice was read
    bool open = false;   // its last macroblock row is not decoded yet
    SliceHeader first;
    int lastFirstMb = 0;
    int rowsDone = 0;
    bool checkRows = false;  // a frame of single macroblock rows
  } m_pic;
  bool m_refKnown = false;
  int m_prevRefFrameNum = 0;
};

}  // namespace lav
}  // namespace clientkit
