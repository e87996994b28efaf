#include "clientkit/codec/lav/SliceJudge.h"

#include <algorithm>

namespace clientkit {
namespace lav {

void CSliceJudge::Reset() {
  m_begun = false;
  m_pic = Picture();
  m_refKnown = false;
}

void CSliceJudge::OnBand(int bottom, int pictureHeight) {
  if (bottom >= pictureHeight) {
    m_pic.open = false;
    return;
  }
  // A deblocked row's band stops 4 lines short of its end (the filter of
  // the row below still to run over them); an unfiltered one ends with it.
  int rows = -1;
  if (bottom % 16 == 12) rows = (bottom + 4) / 16 + 1;
  if (bottom % 16 == 0) rows = bottom / 16;
  if (rows > m_pic.rowsDone) m_pic.rowsDone = rows;
}

// What cannot be read is left to the decoder, as are redundant slices (it
// passes them by).
CSliceJudge::Verdict CSliceJudge::Judge(bool read, const SliceHeader& s) const {
  if (!read || s.redundantPicCnt > 0) return kUnread;
  if (!m_pic.known) return s.firstMb == 0 ? kNewPicture : kUnread;
  // Only key pictures may follow each other with the same headers (an
  // encoder that never changes idr_pic_id); any other picture of the same
  // headers as the one before is that one again.
  if (SlicesOfOnePicture(m_pic.first, s) && (m_pic.open || s.firstMb > 0 || s.nalType != 5)) {
    // Slices come in macroblock order: one at or before the last given is
    // a repeat. A key picture's first slice again may as well begin the
    // next key picture: decoding starts again with it.
    if (!m_pic.open) return kDuplicate;
    if (s.firstMb <= m_pic.lastFirstMb) return s.firstMb == 0 && s.nalType == 5 ? kBroken : kDuplicate;
    // The slice must begin in the row the last one ended in, or the next.
    // A deblocked first row is never reported on its own.
    if (m_pic.checkRows && s.firstMb / s.mbWidth > std::max(m_pic.rowsDone, 1)) return kBroken;
    return kNextSlice;
  }
  // A new picture: the one in hand must have been finished, this one must
  // begin at its first macroblock, and no reference picture may be missing
  // between them.
  if (m_pic.open || s.firstMb != 0) return kBroken;
  if (m_refKnown && s.nalType != 5 && !s.gapsAllowed && s.frameNum != m_prevRefFrameNum &&
      s.frameNum != (m_prevRefFrameNum + 1) % s.maxFrameNum)
    return kBroken;
  return kNewPicture;
}

void CSliceJudge::Track(Verdict v, const SliceHeader& s) {
  if (v == kUnread) {
    // A slice that cannot be read leaves the picture's state unknown; a
    // redundant one changes nothing.
    if (s.redundantPicCnt == 0) m_pic.known = false;
    return;
  }
  if (v == kNextSlice) {
    m_pic.lastFirstMb = s.firstMb;
    return;
  }
  m_pic.known = true;
  m_pic.open = true;
  m_pic.first = s;
  m_pic.lastFirstMb = s.firstMb;
  m_pic.rowsDone = 0;
  m_pic.checkRows = !s.fieldPic && !s.mbaff;
  if (s.refIdc != 0) {
    m_refKnown = true;
    m_prevRefFrameNum = s.resetsFrameNum ? 0 : s.frameNum;
  }
}

}  // namespace lav
}  // namespace clientkit
