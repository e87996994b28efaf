// CRTSPSourceImp: the RTSP stream source. Its stream thread builds an event
// loop of its own for the one stream, creates the RTSP client, sends
// DESCRIBE, builds the media session from the SDP, initiates and SETUPs the
// wanted subsessions, attaches one frame sink to each (H264NullSink,
// H264NullSink2 or NullSink), sends PLAY and runs the loop until Stop; then
// it tears the session down. Every callback runs on that thread.
//
// Threads: see CRTSPSource. In addition setEnvUserData and
// getMediaSessionParameter may be called while the stream runs.
// Keep-alive requests (SendOptions, getMediaSessionParameter) from other
// threads are handed to the stream thread, which runs them between two steps
// of its loop, so they never share the RTSP connection with it; the caller
// waits for them (bounded by the client's waits).
//
// Lock order: m_csEnv and m_csKeepAlive are never held together.
#pragma once

#include "base/ThreadAnnotations.h"

#include <atomic>
#include <functional>
#include <thread>

#include "RTSPClient/RTSPSource.h"
#include "base/QvString_linux.h"

class UsageEnvironment;
class TaskScheduler;
class Medium;
class FrameCallbackSink;
class MediaSession;
class MediaSubsession;

class CRTSPSourceImp : public CRTSPSource {
 public:
  CRTSPSourceImp();
  // Stop, then releases everything. REQUIRES: not called from a callback.
  ~CRTSPSourceImp() override;

  BOOL Start() override;
  BOOL Stop() override;
  void setUrl(LPCTSTR url) override;
  void setUserName(LPCTSTR username) override;
  void setPassword(LPCTSTR password) override;
  void setTunnelOverHTTPPortNum(DWORD port) override;
  void setStreamUseTCP(BOOL tcp) override;
  void setVideoOnly(BOOL videoOnly) override;
  void setDesiredTrack(LPCTSTR trackId) override;
  void setUserAgent(const char* userAgent) override;
  void setNotUsingCarriageReturn(BOOL on) override;
  void setNotUsingInterleaved(BOOL on) override;
  void SendOptions() override;
  LPCTSTR getUrl() override;
  LPCTSTR getUserName() override;
  LPCTSTR getPassword() override;
  LPCTSTR getSDPDescription() override;
  DWORD getDesiredPortNum() override;
  DWORD getTunnelOverHTTPPortNum() override;
  BOOL getStreamUseTCP() override;
  BOOL getVideoOnly() override;
  const char* getUserAgent() override;
  void SetCallbackFunction(fnDataCallback fn, LPVOID user) override;
  void SetSessionEndFunction(fnSessionEndCallback fn, LPVOID user) override;
  void setVivo7KV2MultiCastWorkAround(BOOL on) override;
  // Only the value 1 has an effect.
  void setRTSPOverHTTPWorkAround(BOOL on) override;
  void setVivo7000AuthWorkAround(BOOL on) override;
  void setPanasonicOptionsWorkAround(BOOL on) override;
  void setNotAppendSPSPPSinH264NullSink(BOOL on) override;
  void setDynacolorMergeNALWorkAround(BOOL on) override;

  // Receive buffer of the RTP sockets: above 204800 every socket gets it;
  // otherwise video sockets get 262144 and audio sockets keep theirs.
  virtual void setSocketBuffer(int size);
  // The label of the stream's diagnostics (overflow messages); null: the
  // URL without its credentials. The memory stays the caller's and must
  // outlive the stream. Reaches a running stream at once; Stop forgets it.
  virtual void setEnvUserData(const void* data, int len);
  // Every subsession gets the H.264 sink.
  virtual void setSDPDoNotTellUsItIsH264(BOOL on);
  // H.264 video gets the plain sink.
  virtual void setSantecH264Sink(BOOL on);
  virtual void setBoschHTTPWorkAround(BOOL on);
  virtual int getSocketBuffer();
  // Called with each RTP header extension of video packets, copied into
  // buffer (len bytes, the caller's), before the frame the packet completes.
  virtual void SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID user, LPVOID buffer, int len);
  virtual void SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID user);
  // 0 keeps the current size.
  virtual void SetNullSinkVideoBufferSize(DWORD size);
  virtual void SetNullSinkAudioBufferSize(DWORD size);
  // The SDP's parameter sets are ignored.
  virtual void setNotAppendSDP(BOOL on);
  // One GET_PARAMETER (empty name) while a session runs; nothing else.
  virtual void getMediaSessionParameter();

  // The label used when no user data is set: the URL without credentials.
  static QvString LabelForUrl(const char* url);

 protected:
  DWORD ThreadProc() override;

  // Stream thread: steps of the set-up; FALSE on failure.
  BOOL SetUpStream();
  BOOL ChooseSubsessions();
  BOOL SetUpSubsessions();
  BOOL AttachSinks();
  // The video sink passes the extension and padding callbacks to its source.
  void GiveRtpHooks(FrameCallbackSink* sink);
  void Shutdown();
  void ReleaseEnvironment();
  // Runs work on the stream thread (directly when called there) while the
  // loop runs; FALSE, without running it, when no loop runs.
  BOOL RunOnStreamThread(std::function<void()> work);
  // Makes the loop look at its watch variable at once.
  void WakeLoop();
  void SetLoopTakesKeepAlives(BOOL on);
  bool OnStreamThread() const;
  static void OnSessionEnd(void* self);

  QvString m_url;
  QvString m_username;
  QvString m_password;
  QvString m_sdpDescription;
  DWORD m_desiredPortNum;
  DWORD m_tunnelOverHTTPPortNum;
  BOOL m_streamUsingTCP;
  BOOL m_streamVideoOnly;
  char m_useragent[64];
  char m_desiredTrackId[16];
  // Stream thread; m_env is published under m_csEnv for setEnvUserData.
  UsageEnvironment* m_env;
  Medium* m_ourClient;
  MediaSession* m_session;
  // Written by Stop, read by the loop; accessed atomically.
  char m_watchVariable;
  fnDataCallback m_fnGettingFrame;
  LPVOID m_dwUserData;
  fnSessionEndCallback m_fnSessionEnd = nullptr;
  LPVOID m_dwSessionEndUser = nullptr;
  fnRTPExtCallback m_fnRTPExtCallback;
  LPVOID m_dwRTPExtUserData;
  LPVOID m_dwRTPExtBuffer;
  int m_dwRTPExtBufferLen;
  // guarded by m_csEnv
  const void* m_dwEnvUserData GUARDED_BY(m_csEnv);
  int m_envUserDataLen GUARDED_BY(m_csEnv);
  // Set before the stream starts, as the work-around switches are.
  int m_socketInputBufferSize;
  // Written by the stream thread; accessed atomically.
  BOOL m_bRunning;
  // The set-up's outcome: written by the stream thread before it sets
  // m_EventStartComplete, read by Start after it. Not m_bRunning: a Stop
  // from a callback inside the set-up may have cleared that already.
  BOOL m_bSetUpDone;
  CQvEvent m_EventStartComplete;
  TaskScheduler* m_scheduler;
  BOOL m_bNotUsingCR;
  BOOL m_bNotUsingInterleaved;
  BOOL m_bSDPDoNotTellUsItIsH264;
  fnRTPPaddingCallback m_fnRTPPaddingCallback;
  LPVOID m_dwRTPPaddingUserData;
  BOOL m_bVivo7KV2MultiCastWorkAround;
  BOOL m_bRTSPOverHTTPWorkAround;
  BOOL m_bRTSPAuthWorkAround;
  BOOL m_bRTSPSantecH264Sink;
  BOOL m_bPanasonicOptionsWorkAround;
  DWORD m_dwSinkVideoSize;
  DWORD m_dwSinkAudioSize;
  BOOL m_bNotAppendSDP;
  BOOL m_bNotAppendSPSPPSinH264NullSink;
  BOOL m_bBoschHTTPWorkAround;
  BOOL m_bDynacolorMergeNALWorkAround;

 private:
  BOOL IsRunning() const { return __atomic_load_n(&m_bRunning, __ATOMIC_ACQUIRE); }
  void SetRunning(BOOL on) { __atomic_store_n(&m_bRunning, on, __ATOMIC_RELEASE); }

  // The default label; stays valid while the stream thread runs.
  QvString m_label;
  CQvCritSec m_csEnv;
  std::atomic<std::thread::id> m_streamThread;
  CQvCritSec m_csKeepAlive;
  // While set, the loop runs, and m_scheduler and the client live.
  BOOL m_bLoopTakesKeepAlives GUARDED_BY(m_csKeepAlive);
};

// The Annex B form of an H.264 sprop-parameter-sets value: for each
// comma-separated record, 00 00 00 01 and the record decoded from base64
// (characters outside the alphabet skipped). A new[] buffer the caller
// deletes, or null for an empty value; resultSize gets its length.
unsigned char* parseH264ConfigStr(char const* configStr, unsigned& resultSize);
