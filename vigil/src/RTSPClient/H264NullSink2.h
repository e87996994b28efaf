// H264NullSink2: the H.264 sink for cameras that split each picture into two
// NAL units which must reach the recorder as one frame. It gathers units,
// each with its start code, and hands over the gathered bytes once two
// counted units are in. An SPS unit 27 42 .. and a PPS unit 28 CE .. are
// gathered without being counted; an SPS 27 42 .. arriving while a frame is
// half gathered drops that half. The kept SDP parameter sets are never put in
// front here. Audio units are handed over bare, as they come.
//
// The gathering buffer grows by doubling up to 16 times the unit room
// (bufferSize + 4); a frame that would grow beyond that is dropped with an
// assertion line, so a stream that never completes a frame cannot take
// unbounded memory.
//
// Threads: the stream thread of its source only. Made by createNew, released
// with Medium::close. The bytes handed over are valid only during the call.
#pragma once

#include "RTSPClient/H264NullSink.h"

class H264NullSink2 : public H264NullSink {
 public:
  static H264NullSink2* createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio);

  // For tests.
  int frameBufferSize() const { return m_iFrameBufferSize; }
  int maxFrameBufferSize() const { return static_cast<int>(m_fBufferSize) * kMaxFrameBufferUnits; }

  static constexpr int kMaxFrameBufferUnits = 16;

 protected:
  H264NullSink2(UsageEnvironment& env, unsigned bufferSize, bool isAudio);
  ~H264NullSink2() override;

  void afterGettingFrame1(unsigned frameSize, TimeVal presentationTime) override;

  // guarded by the stream thread
  int m_iCurNalCount;
  int m_iNalCountsPerFrame;
  BYTE* m_pFrameBuffer;  // owned
  int m_iFrameBufferSize;
  int m_iUsedFrameBufferSize;

 private:
  void DropGathered() {
    m_iCurNalCount = 0;
    m_iUsedFrameBufferSize = 0;
  }
};
