// The ACTi TCP 2.0 media client: the streaming connection (128-byte login,
// then media records), the control connection (its own login and command
// blocks) and XADP, which combines them by contact type (1 streaming only,
// 4 control only, 5 both).
//
// Streaming login (128 bytes): user 0-31 | zero 32-59 | u16 stream id at 60
// | u16 encryption at 62 | password 64-127. Its answer: byte 0 is 0 and the
// u32 session id at 4 is not 0 when accepted.
// Media record: 00 00 01 B2 | type (1, 4, 5 video; 2 audio) | byte 5 |
// byte 6 (audio: its bytes start at 28 + this) | byte 7 | u32 length n | n
// bytes.
//
// A read failure, or a record longer than the caller's buffer, ends the
// streaming session: later reads fail at once until the owner disconnects
// and connects again. The socket itself is closed only by Disconnect (on
// the owner's thread), so a Shutdown from there never meets a handle that
// changes under it.
//
// Threads: configure, connect and disconnect on the owner's thread; records
// are read by one reader thread while connected.
#pragma once

#include <atomic>

#include "IPCamNAS/ACTi/ACTiTCPHelper.h"
#include "base/Types.h"

struct MEDIA_CONNECTION_CONFIG {
  int ContactType;
  unsigned char ChannelNumber;
  unsigned char TCPVideoStreamID;
  unsigned char RTPVideoTrackNumber;
  unsigned char RTPAudioTrackNumber;
  char UniCastIP[128];
  char MultiCastIP[128];
  char PlayFileName[256];
  char UserID[64];
  char Password[64];
  unsigned long RegisterPort;
  unsigned long StreamingPort;
  unsigned long ControlPort;
  unsigned long MultiCastPort;
  unsigned long SearchPortC2S;
  unsigned long SearchPortS2C;
  unsigned long HTTPPort;
  unsigned long RTSPPort;
  unsigned long Reserved1;
  unsigned long Reserved2;
  unsigned short ConnectTimeOut;
  unsigned short EncryptionType;
};

struct VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG {
  char IP[128];
  unsigned long VideoStreamingPort;
  unsigned long StreamID;
  unsigned long ConnectTimeOut;  // seconds
  unsigned short EncryptionType;
  char UserID[64];
  char Password[64];
  int AliveTimeout;
};

struct VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG {
  char IP[128];
  unsigned long VideoControlPort;
  unsigned long StreamID;
  unsigned long ConnectTimeOut;  // seconds
  unsigned short EncryptionType;
  char UserID[64];
  char Password[64];
};

constexpr int kACTiRecordHeader = 12;

class CVideoStreaming_2_0 {
 public:
  enum { kClosed = 0, kConnected = 1, kRefused = 2, kStreaming = 4 };

  void SetConfig(const VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG* config);
  BOOL Connect();
  // Logs in; the session id into sessionId.
  BOOL StartVideoStreaming(int& sessionId);
  // One media record into buffer: its whole length, or -1.
  int GetOneFrame(BYTE* buffer, int size);
  BOOL SendCommamd(DWORD command, const void* data, DWORD length);
  void StopVideoStreaming() { Disconnect(); }
  void Disconnect();
  // Ends a wait in progress (any thread).
  void Shutdown() { m_VideoStreamingTCPConnection.Shutdown(); }
  int Status() const { return m_ConnectionStatus; }
  int LastError() const { return m_LastErrorCode; }

 private:
  int CheckIDPassword();
  // Ends the session after a failed read; the socket stays for Disconnect.
  void Lose();

  std::atomic<int> m_LastErrorCode{0};
  std::atomic<int> m_ConnectionStatus{kClosed};
  VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG m_ConnectionConfig{};
  CACTiTCPHelper m_VideoStreamingTCPConnection;
};

class CVideoControl_2_0 {
 public:
  enum { kClosed = 0, kConnected = 1, kRefused = 2, kLoggedIn = 3 };

  void SetConfig(const VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG* config);
  BOOL Connect();
  BOOL StartVideoControl();
  // 1 accepted, 0 refused, negative on a receive error.
  int CheckIDPassword();
  BOOL SendCommamd(DWORD command, const void* data, DWORD length);
  void StopVideoControl() { m_bDoControl = false; }
  BOOL ISConnected() const { return m_VideoControlTCPConnection.IsConnected(); }
  void Disconnect();
  int Status() const { return m_ConnectionStatus; }

 private:
  int m_LastErrorCode = 0;
  int m_ConnectionStatus = kClosed;
  VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG m_ConnectionConfig{};
  bool m_bDoControl = false;
  CACTiTCPHelper m_VideoControlTCPConnection;
};

class XADP {
 public:
  XADP();

  void SetMediaConfig(const MEDIA_CONNECTION_CONFIG* config);
  BOOL Connect();
  BOOL StartStreaming();
  void StopStreaming();
  void Disconnect();
  // One record and its type (byte 4); its length or -1.
  int GetNextFrame(int& dataType, BYTE* buffer, int size);
  // Records until one longer than 80 bytes carries 00 00 01 B3 at 75.
  int GetNextIFrame(BYTE* buffer, int size);
  // Ends a read in progress (any thread).
  void Shutdown() { m_StreamingPort.Shutdown(); }
  int SessionID() const { return m_SessionID; }
  CVideoControl_2_0& Control() { return m_ControlPort; }

 private:
  CVideoControl_2_0 m_ControlPort;
  CVideoStreaming_2_0 m_StreamingPort;
  VIDEO_2_0_VIDEO_STREAMING_CONNECTION_CONFIG m_VSConfig{};
  VIDEO_2_0_VIDEO_CONTROL_CONNECTION_CONFIG m_VCConfig{};
  int m_SessionID;
  MEDIA_CONNECTION_CONFIG m_MediaConfig{};
};
