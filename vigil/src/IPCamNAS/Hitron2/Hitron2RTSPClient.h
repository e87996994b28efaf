// CHitron2RTSPClient: one RTSP stream of a Hitron2 camera (the main stream
// or a sub-stream) in an RTSP receive client, with, for model A cameras, a
// keep-alive thread that sends a GET_PARAMETER without parameter on the
// running session once per reply interval (the first once the recorder's
// count has passed the interval). NX cameras get no keep-alive.
//
// A lock keeps starting, stopping and the keep-alive requests apart, so no
// keep-alive goes out while the stream is being set up or torn down.
//
// Threads: the setters, Start and Stop on the owner's thread (setters
// before Start); frames on the receive client's stream thread; the
// keep-alive on its own. The destructor stops both threads.
#pragma once

#include "IPCamNAS/CamKit/CamPoller.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "base/wxutil_linux.h"

class CHitron2RTSPClient {
 public:
  CHitron2RTSPClient();
  ~CHitron2RTSPClient();
  CHitron2RTSPClient(const CHitron2RTSPClient&) = delete;
  CHitron2RTSPClient& operator=(const CHitron2RTSPClient&) = delete;

  void setUrl(const char* url) { m_rtspImp.setUrl(url); }
  void setUserName(const char* user) { m_rtspImp.setUserName(user); }
  void setPassword(const char* password) { m_rtspImp.setPassword(password); }
  void setStreamUseTCP(BOOL tcp) { m_rtspImp.setStreamUseTCP(tcp); }
  void setVideoOnly(BOOL videoOnly) { m_rtspImp.setVideoOnly(videoOnly); }
  void SetCallbackFunction(fnDataCallback fn, LPVOID context) { m_rtspImp.SetCallbackFunction(fn, context); }
  void setNullSinkVideoBufferSize(DWORD size) { m_rtspImp.SetNullSinkVideoBufferSize(size); }
  void setModelType(BOOL isModelA) { m_bIsModelA = isModelA; }
  void setReplyTimeInterval(DWORD ms) { m_dwTimeInterval = ms; }

  // Starts the stream (blocking until its session is up or failed) and, for
  // model A, the keep-alive. FALSE when the stream did not come up, or when
  // the keep-alive already runs or cannot start (the stream then runs on).
  BOOL Start();
  // Ends the keep-alive, then the stream. TRUE.
  BOOL Stop();

 private:
  class CKeepAlive : public CCamPoller {
   public:
    explicit CKeepAlive(CHitron2RTSPClient& owner) : m_owner(owner) {}
    ~CKeepAlive() override { Stop(); }
    BOOL Begin(DWORD intervalMs);

   private:
    DWORD Poll() override;
    CHitron2RTSPClient& m_owner;
    DWORD m_interval = 0;
  };

  CRTSPSourceImp m_rtspImp;
  CQvCritSec m_CritSec;
  BOOL m_bIsModelA = FALSE;
  DWORD m_dwTimeInterval = 0;
  CKeepAlive m_keepAlive{*this};  // last: it uses the members above
};
