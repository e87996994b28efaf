// CApproHTTPReceiver: the Appro main stream. One keep-alive GET asks for
// the camera's multipart stream (JPEG pictures, MPEG-4 or H.264 frames,
// audio parts between them); every part goes to the data callback on the
// receiver's thread. A part's "X-Alarm:" header carries digital input 1
// (bit 4) and motion (bit 2), reported as they change; a motion end that
// follows its start within kApproMotionHoldMs is held back. H.264 parts may
// come in QBox containers, which are turned into start-code frames. In
// MJPEG mode the receiver also feeds the CIF and QCIF sub-streams from the
// main stream at a rate that follows the picture size.
//
// Unlike most receivers it reconnects by itself: after a broken stream (up
// to five times in a row; the sixth stops it) and when audio keeps coming
// more than kApproAudioWithoutVideoMs after the last picture. Eleven
// refused connects in a row stop it too. Stopped, it idles until
// Disconnect.
//
// Threads: Connect, Disconnect and the register calls before Connect on
// the owner's thread; the sub-stream callbacks may be registered while the
// worker runs (under m_csSub). All callbacks run on the worker.
#pragma once

#include <vector>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "base/wxutil_linux.h"
#include "core/DataCallback.h"

constexpr DWORD kApproAudioWithoutVideoMs = 1000;
constexpr DWORD kApproMotionHoldMs = 999;
constexpr int kApproMaxAudioPart = 8000;

class CApproHTTPReceiver : public CCamStreamReceiver {
 public:
  CApproHTTPReceiver();
  ~CApproHTTPReceiver() override;

  // FALSE when running, for a host not terminated within 128 bytes, or when
  // the part and conversion buffers of bufferSize bytes cannot be had.
  BOOL Connect(const char* host, long port, long channel, long bufferSize, eCompressType type, fnDataCallback fn,
               void* context);
  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  void RegisterMDStatusCallBack(fnMotionCallback fn, long id);
  void RegisterSubStreamDataCallBack(fnDataCallback fn);
  void RegisterSubStreamMinDataCallBack(fnDataCallback fn);
  void UseOriginalMainStream();
  void SetMultiChannel(BOOL multi) { m_bIsMultiChannelCamera = multi; }

  // The request for a stream type; empty for a type without a stream.
  static QvString StreamRequest(eCompressType type, bool multiChannel, long channel);
  // A QBox container (or a plain frame, copied) into dst (dstSize bytes in,
  // bytes written out); *sei the output position of a 13-byte SEI unit's
  // start code (0 without one). FALSE, nothing written, for missing
  // buffers, a size of 0 or a destination smaller than the source.
  static BOOL ExtractQBox(const BYTE* src, BYTE* dst, int srcSize, int& dstSize, int* sei);
  static DWORD ReadNumber(const BYTE* bytes, int index, int count);
  static DWORD ReadNumberBigEndian(const BYTE* bytes, int index, int count);

 protected:
  void RunStream() override;

 private:
  // One part; false when the stream must be opened again.
  bool Part(const QvString& delimiter);
  void Alarm(const QvString& head, DWORD now);
  void Deliver(int length, bool audio);
  void FeedSubStreams(int length, DWORD now);

  eCompressType m_CompressType = COMPRESS_MJPEG;
  fnDataCallback m_fn = nullptr;
  void* m_context = nullptr;
  fnIOStatusCallBackProc m_IOStatusFunc = nullptr;
  void* m_IOStatusContext = nullptr;
  fnMotionCallback m_MotionFunc = nullptr;
  long m_ID = 0;
  BOOL m_bIsMultiChannelCamera = FALSE;
  std::vector<BYTE> m_convert;  // the QBox conversion buffer; never grows

  // Guarded by m_csSub.
  CQvCritSec m_csSub;
  fnDataCallback m_SubStreamfn GUARDED_BY(m_csSub) = nullptr;
  fnDataCallback m_SubStreamMinfn GUARDED_BY(m_csSub) = nullptr;
  BOOL m_bUseOriginal GUARDED_BY(m_csSub) = FALSE;

  // Worker state of one run.
  DWORD m_lastVideo = 0;
  DWORD m_lastInput = 0;
  DWORD m_lastMotion = 0;
  DWORD m_lastMotionReport = 0;
  CCamRatePacer m_cif{37500};
  CCamRatePacer m_qcif{12500};
  CCamEveryNth m_third{3};
  int m_errors = 0;
};
