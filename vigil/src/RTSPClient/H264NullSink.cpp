/*
 * Passes each received H.264 unit on with a start code, preceded by the kept parameter sets where
 * they are due. continuePlaying asks the source for one unit, and afterGettingFrame1 hands it over
 * and asks for the next, so the sink keeps itself running. m_fBuffer is reused for each unit, and
 * m_bextra carries from one unit to the next whether the sets have been sent.
 */
#include "RTSPClient/H264NullSink.h"

#include <cstring>

#include "base/QvAssert.h"
#include "base/utils.h"

namespace {

const unsigned char kStartCode[4] = {0, 0, 0, 1};

bool IsStartCodeAt(const BYTE* p, int len, int i) { return i + 3 < len && memcmp(p + i, kStartCode, 4) == 0; }

}  // namespace

H264NullSink* H264NullSink::createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio) {
  return new H264NullSink(env, bufferSize, isAudio);
}

H264NullSink::H264NullSink(UsageEnvironment& env, unsigned bufferSize, bool isAudio)
    : FrameCallbackSink(env),
      m_fBuffer(new unsigned char[bufferSize + 4]),
      m_fBufferSize(bufferSize + 4),
      m_bIsAudio(isAudio),
      m_pextra(nullptr),
      m_iextra(0),
      m_bextra(false) {}

H264NullSink::~H264NullSink() {
  // Stops the source first, since it may still be due to write into m_fBuffer.
  stopPlaying();
  delete[] m_fBuffer;
  delete[] m_pextra;
}

// Null or empty data just drops the kept sets; video units then go out with the start code alone.
void H264NullSink::addData(const unsigned char* data, int dataSize) {
  delete[] m_pextra;
  m_pextra = nullptr;
  m_iextra = 0;
  if (data == nullptr || dataSize <= 0) return;
  m_pextra = new unsigned char[dataSize];
  memcpy(m_pextra, data, dataSize);
  m_iextra = dataSize;
}

Boolean H264NullSink::continuePlaying() {
  if (fSource == nullptr) return False;
  fSource->getNextFrame(m_fBuffer + 4, m_fBufferSize - 4, afterGettingFrame, this, onSourceClosure, this);
  return True;
}

void H264NullSink::afterGettingFrame(void* clientData, unsigned frameSize, unsigned, TimeVal presentationTime,
                                     unsigned) {
  static_cast<H264NullSink*>(clientData)->afterGettingFrame1(frameSize, presentationTime);
}

void H264NullSink::PrefixUnit(unsigned frameSize) {
  // A unit that filled the whole room may have been cut.
  if (frameSize >= m_fBufferSize - 4) QV_ASSERT_FAILF("H.264 unit of %u bytes fills the sink", frameSize);
  memcpy(m_fBuffer, kStartCode, 4);
}

void H264NullSink::afterGettingFrame1(unsigned frameSize, TimeVal presentationTime) {
  PrefixUnit(frameSize);
  // The whole prefixed unit is looked at: with the unit's bare length, every
  // unit of four bytes or less (an access unit delimiter ahead of each frame)
  // would read as data without a start code.
  if (m_pextra != nullptr && !m_bIsAudio && H264FrameType(m_fBuffer, static_cast<int>(frameSize) + 4) == 1) {
    // Makes the sets due again, so that the branch below puts them in front of this very unit.
    m_bextra = false;
  }
  if (!m_bIsAudio && !m_bextra && m_pextra != nullptr) {
    // For example, 20 bytes of sets and a 996-byte unit give 20 + 4 + 996 = 1020 bytes.
    m_withExtra.assign(m_pextra, m_pextra + m_iextra);
    m_withExtra.insert(m_withExtra.end(), m_fBuffer, m_fBuffer + frameSize + 4);
    HandOver(m_withExtra.data(), static_cast<int>(m_withExtra.size()), false, presentationTime);
    m_bextra = true;
  } else if (m_bIsAudio) {
    HandOver(m_fBuffer + 4, static_cast<int>(frameSize), true, presentationTime);
  } else {
    HandOver(m_fBuffer, static_cast<int>(frameSize) + 4, false, presentationTime);
  }
  // Comes last because the next unit overwrites m_fBuffer.
  continuePlaying();
}

DWORD H264NullSink::H264FrameType(const BYTE* pBuffer, int iBufferLen) {
  if (pBuffer == nullptr || iBufferLen <= 0) {
    QV_ASSERT_FAILF("empty H.264 unit");
    return 2;
  }
  bool seen = false;
  for (int i = 0; i < iBufferLen; ++i) {
    if (!IsStartCodeAt(pBuffer, iBufferLen, i)) continue;
    seen = true;
    int nalAt = i + 4;
    if (nalAt >= iBufferLen) {
      QV_ASSERT_FAILF("empty H.264 unit");
      return 2;
    }
    // The low five bits are the unit type: 0x65 gives 5, an IDR slice, and 0x41 gives 1, a non-IDR
    // slice. Other types, such as parameter sets, are passed over and the search goes on to the
    // next start code.
    int type = pBuffer[nalAt] & 0x1F;
    if (type == 5) return 1;
    if (type == 1) {
      int sliceAt = nalAt + 1;
      if (sliceAt >= iBufferLen) return 2;
      BYTE first = pBuffer[sliceAt];
      // first_mb_in_slice 0 and slice_type 7 or 2: an I slice.
      if (first == 0x88 || (first & 0xF0) == 0xB0) return 1;
      return H264SliceType(pBuffer + sliceAt, iBufferLen - sliceAt);
    }
  }
  if (seen) return 4;
  QV_ASSERT_FAILF("H.264 data without a start code");
  return 2;
}

DWORD H264NullSink::H264SliceType(const BYTE* pBuffer, int iBufferLen) {
  if (pBuffer == nullptr || iBufferLen <= 0) return 2;
  const long totalBits = static_cast<long>(iBufferLen) * 8;
  // Bits are counted from the top of the first byte.
  auto bitAt = [&](long bit) { return (pBuffer[bit / 8] >> (7 - bit % 8)) & 1; };
  // first_mb_in_slice is Exp-Golomb coded: z zero bits, a one, z more bits.
  long z = 0;
  while (z < totalBits && bitAt(z) == 0) ++z;
  if (z > 15) {
    QV_ASSERT_FAILF("H.264 slice header with %ld leading zero bits", z);
    return 2;
  }
  // The zeros, the one and the z bits after it take 2z + 1 bits, so slice_type starts there. For
  // 0x9A (1001 1010) z is 0, typeAt is 1 and the next five bits are 00110, type 5.
  long typeAt = 2 * z + 1;
  long available = totalBits - typeAt;
  if (available <= 0) return 2;
  // slice_type coded 0 ("1") or 5 ("00110"): the two P types.
  if (bitAt(typeAt) == 1) return 2;
  if (available < 5) return 2;
  unsigned prefix = 0;
  for (int b = 0; b < 5; ++b) prefix = (prefix << 1) | bitAt(typeAt + b);
  if (prefix != 0x06) QV_ASSERT_FAILF("H.264 slice that is neither I nor P");
  return 2;
}
