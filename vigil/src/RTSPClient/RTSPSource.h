// CRTSPSource: the interface through which a camera driver receives one
// RTSP/RTP stream of its camera. The driver sets the URL, the account, the
// transport and its camera family's workaround flags, registers its frame
// callback and calls Start; frames then reach the callback on the source's
// own stream thread until Stop. The source never reconnects by itself: when
// the camera stops sending, frames stop, and the driver's supervision calls
// Stop and Start again.
//
// Threads: the driver's controlling thread calls the setters, Start, Stop and
// the destructor, one at a time. SendOptions may also come from a driver's
// keep-alive thread while the stream runs. Setters take effect at the next
// Start. The texts returned by the getters stay valid until the matching
// setter (or, for the SDP, the next Start) is called.
//
// Ownership: CreateRTSPSource returns a new source that the caller releases
// with ReleaseRTSPSource; a driver may also make a CRTSPSourceImp itself.
#pragma once

#include "RTSPClient/RTSPCallbacks.h"
#include "base/wxutil_linux.h"

class CRTSPSource : public CQvThread {
 protected:
  DWORD ThreadProc() override = 0;

 public:
  ~CRTSPSource() override {}

  // Connects, describes, sets up and plays; returns once PLAY succeeded
  // (TRUE) or the set-up failed (FALSE). The time is bounded by the RTSP
  // client's own waits. FALSE at once for a URL not beginning "rtsp://" and
  // while a stream thread exists. Frames may reach the callback before Start
  // returns; a Stop from it then ends the stream, and Start is still TRUE.
  virtual BOOL Start() = 0;
  // Ends the stream: tears the session down and joins the stream thread.
  // Always TRUE. Called from a callback (on the stream thread) it only asks
  // the loop to end and returns at once; the session is torn down, and the
  // thread waits to be joined by the next Stop (or the destructor) before a
  // new Start can succeed.
  virtual BOOL Stop() = 0;

  virtual void setUrl(LPCTSTR url) = 0;
  virtual void setUserName(LPCTSTR username) = 0;
  virtual void setPassword(LPCTSTR password) = 0;
  // 0: plain RTSP; else the port of the RTSP-over-HTTP tunnel.
  virtual void setTunnelOverHTTPPortNum(DWORD port) = 0;
  // RTP and RTCP interleaved on the RTSP connection instead of UDP.
  virtual void setStreamUseTCP(BOOL tcp) = 0;
  // Only the first "video" subsession.
  virtual void setVideoOnly(BOOL videoOnly) = 0;
  // Only the subsession whose control path is trackId (and audio ones); at
  // most 15 characters are kept.
  virtual void setDesiredTrack(LPCTSTR trackId) = 0;
  // The application name of the User-Agent line; null or "" changes nothing;
  // at most 63 characters are kept.
  virtual void setUserAgent(const char* userAgent) = 0;
  // Replies whose lines end in LF alone.
  virtual void setNotUsingCarriageReturn(BOOL on) = 0;
  // SETUP naming no client ports or interleaved channels.
  virtual void setNotUsingInterleaved(BOOL on) = 0;
  // One OPTIONS request while a session runs (a keep-alive); nothing else.
  virtual void SendOptions() = 0;

  virtual LPCTSTR getUrl() = 0;
  virtual LPCTSTR getUserName() = 0;
  virtual LPCTSTR getPassword() = 0;
  // The SDP text of the last DESCRIBE ("" before one succeeded).
  virtual LPCTSTR getSDPDescription() = 0;
  // Always 0: the client chooses its ports.
  virtual DWORD getDesiredPortNum() = 0;
  virtual DWORD getTunnelOverHTTPPortNum() = 0;
  virtual BOOL getStreamUseTCP() = 0;
  virtual BOOL getVideoOnly() = 0;
  virtual const char* getUserAgent() = 0;

  // fn gets every frame with user; fn null drops them.
  virtual void SetCallbackFunction(fnDataCallback fn, LPVOID user) = 0;
  // fn learns with user that the camera ended the session; null: nobody.
  virtual void SetSessionEndFunction(fnSessionEndCallback fn, LPVOID user) = 0;
  // Camera family workarounds, all off by default.
  virtual void setVivo7KV2MultiCastWorkAround(BOOL on) = 0;
  virtual void setRTSPOverHTTPWorkAround(BOOL on) = 0;
  virtual void setVivo7000AuthWorkAround(BOOL on) = 0;
  virtual void setPanasonicOptionsWorkAround(BOOL on) = 0;
  virtual void setNotAppendSPSPPSinH264NullSink(BOOL on) = 0;
  virtual void setDynacolorMergeNALWorkAround(BOOL on) = 0;
};

extern "C" {
// A new source in its initial state; release it with ReleaseRTSPSource.
CRTSPSource* CreateRTSPSource();
// Stops and deletes source; null is ignored.
void ReleaseRTSPSource(CRTSPSource* source);
}
