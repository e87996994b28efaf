// A live session: one camera stream of a recorder. DESCRIBE fetches the
// stream header, SETUP makes the server's session on a connection that
// then carries the media (owned by a CQVSPReceiver), PLAY starts the flow,
// TEARDOWN ends it, ENABLEAUDIOVIDEO switches audio and video. Frames go
// from the receiver's thread to a decoder chosen by the header's codec tag;
// its pictures and sound reach the owner's callbacks on the decoder's
// thread. CQVSPLiveClient speaks the QVSP/1.0 form, CQVSPLiveClient2 the
// 2.0 form (stream headers may also arrive inside the stream).
//
// Threads: the owner configures and sends requests from one thread at a
// time; the receiver's thread feeds the decoder and, in the 2.0 form,
// replaces it; the decoder's thread calls back. The decoder pointer is
// guarded by the decoder lock and has one writer at a time: the owner
// before Start (the receiver's thread runs from Play), the receiver's
// thread after it, so that thread feeds its own copy outside the lock.
// The frame lock guards the held frame. Close deletes the receiver (its
// thread ends) before the decoder. Lock order: frame lock before decoder
// lock.
#pragma once

#include <atomic>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/QVSPReceiver.h"
#include "clientkit/net/StreamDecoder.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/platform/WinTypes.h"

namespace clientkit {

// (channel, picture, width, height, user): planar YUV 4:2:0 as decoded.
typedef void (*LiveVideoCallBack)(int channel, BYTE* picture, int width, int height, void* user);
// (channel, picture, user): the decoder's picture handed over uncopied; the
// callee may keep copies of it.
typedef void (*LivePictureCallBack)(int channel, const CDecodedPicture& picture, void* user);
// (channel, PCM bytes, byte count, channels, bits per sample, rate, user).
typedef void (*LiveAudioCallBack)(int channel, BYTE* pcm, int length, int channels, int bits, int rate, void* user);

constexpr int kStreamHeaderMax = 100;

struct SQvspLiveSettings {
  DWORD replyWaitMs = 5000;    // per byte of a reply and per body read
  DWORD connectWaitMs = 5000;  // the connect of a request (a recorder whose queue is full)
};

class CQVSPLiveClient {
 public:
  CQVSPLiveClient();
  virtual ~CQVSPLiveClient();
  CQVSPLiveClient(const CQVSPLiveClient&) = delete;
  CQVSPLiveClient& operator=(const CQVSPLiveClient&) = delete;

  // --- Configuration, before Connect ---
  int m_nChannel = 0;  // the decoder's owner value, first callback argument
  QvString m_szHost;
  int m_nPort = 5150;
  HWND m_hResultWnd = 0;  // kept for the owner
  DWORD m_dwUserSession = 0;
  void SetMaxWaitTime(int ms) { m_nMaxWait = ms; }
  void SetCallBack(LiveVideoCallBack video, LiveAudioCallBack audio, void* user);
  // Pictures the decoder can hand over uncopied go here (with SetCallBack's
  // user) rather than to the video callback. Before Connect.
  void SetPictureCallBack(LivePictureCallBack picture) { m_pictureCb = picture; }
  // Stores both flags; sends ENABLEAUDIOVIDEO at once when a session exists.
  void SetEnableAudioVideo(bool audio, bool video);
  void SetEnableAudio(bool audio) { SetEnableAudioVideo(audio, m_bVideo); }
  void SetDecoderFactory(StreamDecoderFactory factory) { m_factory = factory; }
  void SetSettings(const SQvspLiveSettings& s) { m_settings = s; }
  // Replaces the sleeps of WaitDecoderIdle and the presentation wait.
  void SetSleepForTest(void (*sleep)(DWORD)) { m_sleep = sleep; }

  // --- Session ---
  virtual bool Describe(const char* url);
  // 0, else the server's status or 600.
  virtual int Setup();
  virtual bool Play();
  virtual bool Teardown();
  virtual bool EnableAudioVideo();
  virtual bool WaitDecoderIdle() EXCLUDES(m_decoderLock);
  // Describe then Setup: Setup's result, 606 when Describe fails.
  int Connect(const char* url);
  bool CreateDecoder() EXCLUDES(m_decoderLock);
  bool Start() EXCLUDES(m_decoderLock);
  bool IsConnectionLost();
  bool CheckDataArrived();
  bool IsDataArrived() const { return m_bDataArrived.load(); }
  void Close();

  // --- State for the owner ---
  const BYTE* StreamHeader() const { return m_header; }
  int HeaderLength() const { return m_nHeaderLength; }
  DWORD TotalTime() const { return m_dwTotalTime; }
  DWORD ReceivedBytes() const { return m_dwReceived.load(); }
  const QvString& Url() const { return m_szURL; }
  // The decoder's picture size; false without a decoder.
  bool GetVideoSize(int* width, int* height) EXCLUDES(m_decoderLock);
  bool HasDecoder() EXCLUDES(m_decoderLock);
  CQVSPReceiver* Receiver() { return m_pReceiver; }
  bool AudioEnabled() const { return m_bAudio; }
  // The recorder answered the last request for sound with a refusal (an
  // error status, not silence); cleared when sound is switched off.
  bool AudioRefused() const { return m_bAudioRefused.load(); }
  bool VideoEnabled() const { return m_bVideo; }

  static void ReceiverCallBackProc(const void* frame, int length, void* session);
  static void PictureCallBackProc(void* owner, const CDecodedPicture& picture, const DWORD* info, void* session);
  // Holds a picture back until its presentation time (at most a bound).
  void WaitForPresentation(DWORD time);
  static void DecodeCallBackProc(void* owner, BYTE* data, int size, const DWORD* info, int channels, int sampleRate,
                                 void* session);

 protected:
  // The form's words.
  virtual bool IsV2() const { return false; }
  const char* Version() const { return IsV2() ? "QVSP/2.0" : "QVSP/1.0"; }
  // Opens a control connection to host and port; false when it cannot.
  bool OpenControl(CNetHelper& sock);
  // Sends request and reads the reply head: the status after the
  // version's text (version2: always "QVSP/2.0"), 0 when none.
  int Exchange(CNetHelper& sock, const QvString& request, QvString& reply, bool version2 = false);
  int NextCSeq() { return m_nCSeq++; }
  void OnFrame(const BYTE* frame, int length) EXCLUDES(m_frameLock, m_decoderLock);
  void OnHeaderPacket(const BYTE* payload, uint32_t length) EXCLUDES(m_decoderLock);
  void DeleteDecoder() EXCLUDES(m_decoderLock);
  void Sleep(DWORD ms);

  int m_nCSeq = 0;
  CCriticalSection m_frameLock;
  CCriticalSection m_decoderLock ACQUIRED_AFTER(m_frameLock);
  LiveVideoCallBack m_videoCb = nullptr;
  LivePictureCallBack m_pictureCb = nullptr;
  LiveAudioCallBack m_audioCb = nullptr;
  void* m_user = nullptr;
  std::atomic<DWORD> m_dwReceived{0};
  std::vector<BYTE> m_held GUARDED_BY(m_frameLock);  // the last frame, 128 zero bytes behind it
  int m_nHeldLength GUARDED_BY(m_frameLock) = 0;
  bool m_bAudio = false;
  bool m_bVideo = true;
  std::atomic<bool> m_bAudioRefused{false};
  std::atomic<bool> m_bDataArrived{false};
  int m_nMaxWait = 3000;
  IStreamDecoder* m_pDecoder GUARDED_BY(m_decoderLock) = nullptr;
  CQVSPReceiver* m_pReceiver = nullptr;
  BYTE m_header[kStreamHeaderMax] = {};
  int m_nHeaderLength = 0;
  DWORD m_dwTotalTime = 0;
  QvString m_szURL;
  StreamDecoderFactory m_factory = nullptr;
  SQvspLiveSettings m_settings;
  void (*m_sleep)(DWORD) = nullptr;
  // Set while Close runs: the receiver's and decoder's waits end early.
  std::atomic<bool> m_bClosing{false};
};

class CQVSPLiveClient2 : public CQVSPLiveClient {
 public:
  // The receiver's thread calls virtual members: it ends before this part goes.
  ~CQVSPLiveClient2() override { Close(); }
  bool Describe(const char* url) override;
  int Setup() override;
  bool Play() override;
  bool Teardown() override;

 protected:
  bool IsV2() const override { return true; }
};

}  // namespace clientkit
