// H264NullSink: the frame sink of an H.264 subsession. Its source delivers
// one NAL unit per frame without a start code; the sink hands each unit over
// with the Annex B start code 00 00 00 01 in front, and puts the parameter
// sets kept from the SDP (addData) in front of the first unit it hands over
// and of every unit it finds to be a key frame. Units of an audio sink are
// handed over bare, with the audio flag, and never get parameter sets.
//
// Threads: the stream thread of its source only; the frame callback runs
// there, synchronously. Made by createNew, released with Medium::close. The
// bytes handed over are valid only during the call.
#pragma once

#include <vector>

#include "RTSPClient/FrameCallbackSink.h"

class H264NullSink : public FrameCallbackSink {
 public:
  // Receives units of up to bufferSize bytes.
  static H264NullSink* createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio);

  // Replaces the kept parameter sets (Annex B) by a copy of data.
  void addData(const unsigned char* data, int dataSize);

  // 1 when the Annex B data holds an IDR slice or a non-IDR I slice, 4 when
  // it holds start codes but no key slice, 2 otherwise (an assertion line
  // when it holds no start code at all).
  DWORD H264FrameType(const BYTE* pBuffer, int iBufferLen);
  // Always 2 (the caller knows it is no I slice); writes an assertion line
  // when the slice header at pBuffer is not that of a P slice.
  DWORD H264SliceType(const BYTE* pBuffer, int iBufferLen);

  // For tests: the kept parameter sets.
  const unsigned char* extraData() const { return m_pextra; }
  int extraSize() const { return m_iextra; }

 protected:
  H264NullSink(UsageEnvironment& env, unsigned bufferSize, bool isAudio);
  ~H264NullSink() override;

  Boolean continuePlaying() override;
  static void afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                TimeVal presentationTime, unsigned durationInMicroseconds);
  virtual void afterGettingFrame1(unsigned frameSize, TimeVal presentationTime);
  // Puts the start code in front of the unit just received (an assertion line
  // when it filled the room and so may have been cut).
  void PrefixUnit(unsigned frameSize);

  // set once at construction
  unsigned char* m_fBuffer;  // owned; 4 bytes for the start code, then the unit
  unsigned int m_fBufferSize;
  bool m_bIsAudio;

  unsigned char* m_pextra;  // owned; null when none
  int m_iextra;
  // The parameter sets have been put in front since the last key frame.
  bool m_bextra;
  // Parameter sets + unit of one hand-over; kept so that a key frame costs no
  // allocation once the buffer has grown.
  std::vector<BYTE> m_withExtra;
};
