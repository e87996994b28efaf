/*
 * Joins the units of one picture into a single hand-over, each unit keeping its start code. Units
 * collect in m_pFrameBuffer until m_iCurNalCount, which leaves out the recognised SPS and PPS,
 * reaches m_iNalCountsPerFrame; receiving and asking for the next unit work as in the base class.
 */
#include "RTSPClient/H264NullSink2.h"

#include <cstring>

#include "base/QvAssert.h"

namespace {

bool BeginsWith(const BYTE* unit, unsigned size, BYTE b0, BYTE b1) {
  return size >= 2 && unit[0] == b0 && unit[1] == b1;
}

}  // namespace

H264NullSink2* H264NullSink2::createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio) {
  return new H264NullSink2(env, bufferSize, isAudio);
}

H264NullSink2::H264NullSink2(UsageEnvironment& env, unsigned bufferSize, bool isAudio)
    : H264NullSink(env, bufferSize, isAudio),
      m_iCurNalCount(0),
      m_iNalCountsPerFrame(2),
      m_pFrameBuffer(new BYTE[bufferSize + 4]),
      m_iFrameBufferSize(static_cast<int>(bufferSize) + 4),
      m_iUsedFrameBufferSize(0) {}

H264NullSink2::~H264NullSink2() {
  // Stopped here and not only in the base destructor, because no unit may arrive once
  // m_pFrameBuffer is gone.
  stopPlaying();
  delete[] m_pFrameBuffer;
}

void H264NullSink2::afterGettingFrame1(unsigned frameSize, TimeVal presentationTime) {
  PrefixUnit(frameSize);
  const BYTE* unit = m_fBuffer + 4;

  if (m_bIsAudio) {
    HandOver(m_fBuffer + 4, static_cast<int>(frameSize), true, presentationTime);
    continuePlaying();
    return;
  }

  const bool isSps = BeginsWith(unit, frameSize, 0x27, 0x42);
  const bool isPps = BeginsWith(unit, frameSize, 0x28, 0xCE);
  // A new SPS starts a new picture: what was gathered of the last one is stale.
  if (isSps && m_iCurNalCount != 0) DropGathered();

  const long need = static_cast<long>(frameSize) + 4;
  const long cap = maxFrameBufferSize();
  if (m_iUsedFrameBufferSize + need > cap) {
    QV_ASSERT_FAILF("H.264 frame beyond %ld bytes dropped", cap);
    DropGathered();
    continuePlaying();
    return;
  }
  // Doubles until the unit fits: with 1004 bytes, 900 used and 304 needed, it grows to 2008. The
  // larger buffer is kept for later frames.
  long newSize = m_iFrameBufferSize;
  while (newSize - m_iUsedFrameBufferSize < need) newSize *= 2;
  if (newSize != m_iFrameBufferSize) {
    BYTE* grown = new BYTE[newSize];
    memcpy(grown, m_pFrameBuffer, m_iUsedFrameBufferSize);
    delete[] m_pFrameBuffer;
    m_pFrameBuffer = grown;
    m_iFrameBufferSize = static_cast<int>(newSize);
  }
  memcpy(m_pFrameBuffer + m_iUsedFrameBufferSize, m_fBuffer, need);
  m_iUsedFrameBufferSize += static_cast<int>(need);

  // An SPS, a PPS and two slices thus go out as one frame of four units, stamped with the last
  // one's time.
  if (!isSps && !isPps) ++m_iCurNalCount;
  if (m_iCurNalCount == m_iNalCountsPerFrame) {
    HandOver(m_pFrameBuffer, m_iUsedFrameBufferSize, false, presentationTime);
    DropGathered();
  }
  continuePlaying();
}
