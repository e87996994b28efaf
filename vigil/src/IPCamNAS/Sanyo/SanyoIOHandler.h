// The Sanyo I/O poller and audio receiver.
//
// CSanyoIOHandler asks "/liveimg.cgi?pol=1" every 2 s (with credentials and
// the session cookie), decodes inputs, outputs and motion from the 48-byte
// status block by series, and reports each change. While the camera
// answers it stamps the cookie's use in "SanyoCookie.ini" every 30 s, which
// keeps the session cookie fresh. A camera that refuses connections is
// asked again after 2 s, a failed poll after 15 s.
//
// CSanyoAudioReceiver asks "/cgi-bin/get_audio.cgi" once: after a 46-byte
// lead-in, blocks of a 20-byte header and 2950 bytes of audio, each handed
// on as audio. A failed stream idles until Disconnect.
//
// Threads: setters, Create, Release, Connect and Disconnect on the driver's
// thread while the worker does not run; callbacks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "core/DataCallback.h"

// What one status block says: input and output bits, motion. FALSE for a
// series whose blocks are not decoded.
struct SanyoStatus {
  DWORD inputs = 0;
  DWORD outputs = 0;
  BOOL motion = FALSE;
};
BOOL SanyoDecodeStatus(SANYO_SERIES series, const BYTE block[48], SanyoStatus* status);

class CSanyoIOHandler : public CCamReceiver {
 public:
  CSanyoIOHandler();
  ~CSanyoIOHandler() override;

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID lpParam);
  void RegisterMDStatusCallBack(fnMotionCallback fn, long ID);
  // A host of 32 characters or more is refused (nothing is polled).
  void SetAddress(const char* addr);
  void SetPort(DWORD port) { m_Port = port; }
  void SetCamID(long CamID) { m_CamID = CamID; }
  void SetCookieSeries(QvString Cookie, SANYO_SERIES m_SeriesIndex);
  // FALSE for a model without inputs; TRUE once the poller runs.
  BOOL Create(int inputNum, int outputNum, const char* base64Auth);
  void Release();

 private:
  void RunStream() override;
  // One poll into m_block; false when it failed.
  bool Poll(const QvString& request, int* length);

  char m_HostIP[32] = "";
  char m_Base64Auth[128] = "";
  DWORD m_Port = 80;
  int m_InputNum = 0;
  int m_OutputNum = 0;
  QvString m_HTTPCookie;
  SANYO_SERIES m_SanyoSeries = Series_SanyoUnknown;
  long m_CamID = 0;
  CSocketHelper m_socket;
  fnIOStatusCallBackProc m_IOStatusFunc = nullptr;
  LPVOID m_IOStatusContext = nullptr;
  fnMotionCallback m_MotionFunc = nullptr;
  long m_ID = 0;
  BYTE m_block[48] = {};
};

class CSanyoAudioReceiver : public CCamStreamReceiver {
 public:
  CSanyoAudioReceiver();
  ~CSanyoAudioReceiver() override;

  // bufferSize of at least 2970 bytes.
  BOOL Connect(const char* hostIP, QvString Cookie, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context);

 private:
  void RunStream() override;

  QvString m_HTTPCookie;
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
};
