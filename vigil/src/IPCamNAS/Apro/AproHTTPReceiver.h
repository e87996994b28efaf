// CAproHTTPReceiver reads a live stream from an Apro camera's "/ipcam/"
// stream CGIs: MJPEG ("GET /ipcam/mjpeg.cgi"), MPEG-4 or H.264 ("HEAD
// /ipcam/mpeg4.cgi", "avc.cgi", or their "cif" second streams for
// resolution value 0). The account travels in the query only: "id=" with the
// user name and "&pass=" with the password passed through the family's
// character substitution (AproPasswordEncode).
//
// The answer is cut at the boundary line's token exactly as written (CR LF,
// token, CR LF). Parts typed "image" are video, "audio" audio. A main-stream
// receiver (profile "NONE") hands every part to its callback; a sub-stream
// receiver ("LOW" or "MIN") only video parts, paced by picture size to
// about 37,500 or 12,500 bytes a second (0.1 to 10 pictures). A main MJPEG
// stream can also feed both sub-stream callbacks, paced the same way.
//
// The stream ends (and the receiver idles until Disconnect) when the
// camera fails, is silent for 10 s, or sends only audio for 10 s after
// video; the camera monitor's supervision reconnects. An audio part over
// 8000 bytes is not read as a part: the next head is searched from where
// the stream stands. A part without a length or of an unknown type is
// passed over; one over the 4 MiB cap is read and dropped.
//
// Threads: Connect, Disconnect and the sub-stream registration on the
// driver's threads; callbacks on the worker. The sub-stream callbacks may
// change while the worker runs (under m_CritSec).
#pragma once

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

// Substitutes each letter, digit, '_' and '-' of password by the family's
// table (AproPasswordSeeds) into result, which must hold a copy of the
// password (so its length and terminator stay). Returns FALSE at the first
// other character, or when the tables are not set, leaving the rest as it
// was.
BOOL Password_Encode(const char* strPassword, char* strResultData);
// The substitution tables: "AproSettings.ini" in the settings folder,
// section "Password", keys "DataSeed" (the source order) and "KeySeed" (the
// substitutes), each the 64 characters A-Z, a-z, 0-9, '_' and '-' once.
// There are no built-in tables: false (both empty) without valid ones.
bool AproPasswordSeeds(char (&dataSeed)[65], char (&keySeed)[65]);

class CAproHTTPReceiver : public CCamStreamReceiver {
 public:
  CAproHTTPReceiver();
  ~CAproHTTPReceiver() override;

  // FALSE when the thread runs, for a host without a NUL within 128 bytes,
  // a user over 63 or a password over 31 characters, an unknown profile or
  // a buffer that cannot be had.
  BOOL Connect(const char* hostIP, long port, const char* m_sUser, const char* m_sPassword, long channel,
               long bufferSize, eCompressType compressType, int m_resolution, int series, fnDataCallback fn,
               LPVOID context, const char* SubStreamProfile);
  void RegisterSubStreamDataCallBack(fnDataCallback fnLowCallback, fnDataCallback fnMinCallback);
  void UnRegisterSubStreamDataCallBack();

  // The request the worker sends (for the tests and the driver's log).
  QvString BuildRequest() const;

 private:
  void RunStream() override;
  void HandOff(int length, bool audio);

  char m_User[64];
  char m_Password[32];
  eCompressType m_CompressType = COMPRESS_MJPEG;
  int m_CodecResolution = -1;
  int m_Series = 3;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  char m_SubStreamProfile[8];

  CQvCritSec m_CritSec;
  fnDataCallback m_LowDataFunc GUARDED_BY(m_CritSec) = nullptr;
  fnDataCallback m_MinDataFunc GUARDED_BY(m_CritSec) = nullptr;
  BOOL m_bUseOriginal GUARDED_BY(m_CritSec) = FALSE;

  // The worker's pacing: this stream as a sub-stream, and the two
  // sub-streams fed from a main stream.
  CCamRatePacer m_pacer{37500};
  CCamRatePacer m_lowPacer{37500};
  CCamRatePacer m_minPacer{12500};
};
