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

#include "RTSPClient/RTSPCallbacks.h"
#include "RTSPClient/liveMedia/MediaSink.h"

class H264NullSink : public MediaSink {
 public:
  // Receives units of up to bufferSize bytes.
  static H264NullSink* createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio);

  // A null fn drops the frames.
  void SetCallbackFunction(fnDataCallback fn, LPVOID dw);
  // Stored; handed to the source at once when the sink plays one and fn is
  // not null.
  void SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID dw, LPVOID buf, int buf_len);
  void SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID dw);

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

  void HandOver(BYTE* data, int length, bool isAudio);

  // set once at construction
  unsigned char* m_fBuffer;  // owned; 4 bytes for the start code, then the unit
  unsigned int m_fBufferSize;
  bool m_bIsAudio;

  fnDataCallback m_fnGettingFrame;
  LPVOID m_dwUserData;
  fnRTPExtCallback m_fnRTPExtCallback;
  LPVOID m_dwRTPExtUserData;
  LPVOID m_dwRTPExtBuffer;  // owned by the driver
  int m_dwRTPExtBufferLen;
  fnRTPPaddingCallback m_fnRTPPaddingCallback;
  LPVOID m_dwRTPPaddingUserData;

  unsigned char* m_pextra;  // owned; null when none
  int m_iextra;
  // The parameter sets have been put in front since the last key frame.
  bool m_bextra;
  BYTE* m_fBuffer2;  // parameter sets + unit of one hand-over
  int m_frameSize2;
};
