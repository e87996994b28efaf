#include "clientkit/codec/lav/SliceJudge.h"

#include <algorithm>

namespace clientkit {
namespace lav {

void CSliceJudge::Reset() {
  m_begun = false;
  CMutexLock g(m_bands);
  m_pic = Picture();
  m_band = Bands();
  m_deferred.clear();
  m_refKnown = false;
}

int CSliceJudge::RowOfBand(int bottom, int pictureHeight) {
  if (bottom >= pictureHeight) return std::min((pictureHeight + 15) / 16, kMaxRows) - 1;
  // A deblocked row's band stops 4 lines short of its end (the filter of
  // the row below still to run over them); an unfiltered one ends with it.
  int row = -1;
  if (bottom % 16 == 12) row = (bottom + 4) / 16;
  if (bottom % 16 == 0) row = bottom / 16 - 1;
  return row < kMaxRows ? row : -1;
}

void CSliceJudge::OnBand(int bottom, int pictureHeight) {
  const int row = RowOfBand(bottom, pictureHeight);
  CMutexLock g(m_bands);
  if (row >= 0) m_band.rows[static_cast<size_t>(row)] = true;
  if (bottom >= pictureHeight) {
    m_band.open = false;
    return;
  }
  if (row + 1 > m_band.rowsDone) m_band.rowsDone = row + 1;
}

void CSliceJudge::Defer(const SliceHeader& s) {
  if (!m_pic.checkRows || s.mbWidth <= 0) return;
  // The slice before it ends in the row this one begins in; the rows it
  // finishes are those from its own first row on. A deblocked first row is
  // never reported on its own.
  const int first = std::max(m_pic.lastFirstMb / s.mbWidth, 1);
  const int end = std::min(s.firstMb / s.mbWidth, kMaxRows);
  if (first < end) m_deferred.push_back({first, end});
}

bool CSliceJudge::Deferred() {
  CMutexLock g(m_bands);
  bool whole = true;
  for (const std::array<int, 2>& r : m_deferred)
    for (int row = r[0]; row < r[1] && whole; ++row) whole = m_band.rows[static_cast<size_t>(row)];
  m_deferred.clear();
  return whole;
}

// What cannot be read is left to the decoder, as are redundant slices (it
// passes them by).
CSliceJudge::Verdict CSliceJudge::Judge(bool read, const SliceHeader& s, bool rowsPending) const {
  if (!read || s.redundantPicCnt > 0) return kUnread;
  CMutexLock g(m_bands);
  if (!m_pic.known) return s.firstMb == 0 ? kNewPicture : kUnread;
  // Only key pictures may follow each other with the same headers (an
  // encoder that never changes idr_pic_id); any other picture of the same
  // headers as the one before is that one again.
  if (SlicesOfOnePicture(m_pic.first, s) && (m_band.open || s.firstMb > 0 || s.nalType != 5)) {
    // Slices come in macroblock order: one at or before the last given is
    // a repeat. A key picture's first slice again may as well begin the
    // next key picture: decoding starts again with it.
    if (!m_band.open) return kDuplicate;
    if (s.firstMb <= m_pic.lastFirstMb) return s.firstMb == 0 && s.nalType == 5 ? kBroken : kDuplicate;
    // The slice must begin in the row the last one ended in, or the next.
    // A deblocked first row is never reported on its own.
    if (m_pic.checkRows && !rowsPending && s.firstMb / s.mbWidth > std::max(m_band.rowsDone, 1)) return kBroken;
    return kNextSlice;
  }
  // A new picture: the one in hand must have been finished, this one must
  // begin at its first macroblock, and no reference picture may be missing
  // between them.
  if (m_band.open || s.firstMb != 0) return kBroken;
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
  CMutexLock g(m_bands);
  m_pic.known = true;
  m_band.open = true;
  m_pic.first = s;
  m_pic.lastFirstMb = s.firstMb;
  m_band.rowsDone = 0;
  m_pic.checkRows = !s.fieldPic && !s.mbaff;
  m_band.rows.fill(false);
  m_deferred.clear();
  if (s.refIdc != 0) {
    m_refKnown = true;
    m_prevRefFrameNum = s.resetsFrameNum ? 0 : s.frameNum;
  }
}

}  // namespace lav
}  // namespace clientkit
