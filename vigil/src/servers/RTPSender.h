// The live stream senders: one per stream a viewer opened with SETUP, at
// once a worker thread and the SETUP connection's socket. Once PLAY started
// it, the thread takes one camera's packets out of a live packet pool, marks
// each frame with the camera's recording, motion and input state, and
// writes it to the viewer in the 1.0 or 2.0 media form (below).
//
// Media forms, every number little-endian:
//   1.0: u32 N, then N packet bytes (12-byte packet header with its status
//        tag, then the payload). No header packets.
//   2.0: u32 28, the 28-byte packet record (LivePacketRecord), then the
//        record's nLength packet bytes; a header packet carries the stream
//        header. The stream opens with the header packet when the camera
//        has one, and repeats it when it changes.
// Both start at a key frame. While in answer mode the viewer answers each
// packet with a u32; 0xF000000F ends answer mode.
//
// Threads: Play, Pause, Seek and Stop come from request threads and the
// server's housekeeping through the CQvThread handshake. The sender thread
// takes only the pool's lock, and no lock at all across a socket write. The
// report is written by the thread under m_csReport; GetReport copies it.
//
// Ownership: the server's registry holds senders by shared reference; a
// request handler holds its own reference while it uses one.
#pragma once

#include <atomic>

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"
#include "servers/LivePacketPool.h"

class CRTSPServer;

enum SESSION_STATE : int32_t {
  State_Stopped = 0,
  State_Paused = 1,
  State_Running = 2,
  State_Seeking = 3,
  State_Terminated = 4
};

// What the viewer answers to end answer mode.
constexpr DWORD QVSP_ANSWER_STOP = 0xF000000F;
// The total time a live stream reports: the largest signed 32-bit value.
constexpr DWORD QVSP_LIVE_TOTAL_TIME = 0x7FFFFFFF;

// The waits of a live stream, settable so tests need not wait the real ones.
struct LiveStreamTimings {
  DWORD answerWaitMs = 5000;   // one wait for a viewer's answer
  DWORD sendDeadlineMs = 5000;  // one packet's write as a whole; 0: none
  DWORD noPacketMs = 45000;    // a stream without packets for longer ends
  int maxUnanswered = 300;     // unanswered packets that end a stream
};

// The statistics of one stream.
struct RtpReport {
  int maxSample = 0, nowSample = 0;
  DWORD sessionTime = 0;  // ms running
  DWORD packetTime = 0;   // low 32 bits of the last packet's time stamp
  QvString clientIP = "255.255.255.255";
  QvString filename;
  QvString protocol;
  QvString state = "Init";  // "PLAY", "PAUSE", "STOP"
  bool newSession = true;
  int cameraIndex = 0;  // camera number from 1; 0: none
  int totalBytesSent = 0;
  int totalPacketLost = 0, fractPacketLost = 0;
  float bitrate = 0;
  DWORD lastBytesSent = 0, frameIndex = 0;
  DWORD packetSeq = 0;  // sequence number of the last packet taken
  int iPort = -1;       // camera index from 0
  QvString sProfileName = "Original";
  bool bEnableAudio = true, bEnableVideo = true;
};

// The 2.0 packet record as it travels.
struct LivePacketRecord {
  BYTE bytes[28];
};
// Fills a record for the packet; the first 4 bytes (a buffer reference on
// the sender's side) are 0.
void MakeLivePacketRecord(const H264Packet& packet, LivePacketRecord* out);

// Byte 1 of a frame's tag: 0x01, plus 0x20 recording or 0x40 event
// recording, plus 0x10 for a motion edge and 0x08 for a digital input of a
// camera (port 0-8).
BYTE LiveStatusTag(RECORDING_STATUS status, int port);

class CStrmSender : public CQvThread {
 public:
  CStrmSender();
  ~CStrmSender() override;

  // Starts the thread when none runs and sets it running.
  DWORD Play();
  DWORD Pause();
  // Ends the thread (request 0), waiting up to 10 s.
  virtual void Stop();
  virtual void SayBye();
  // Sets the running time; a live stream does not move.
  void Seek(DWORD time);
  void UpdateTime();

  virtual void SetFile(const char* streamText) = 0;

  void SetVersion2(bool v2) { m_bVersionV2 = v2; }
  bool IsVersionV2() const { return m_bVersionV2; }
  virtual eLiveSourceType SetProfile(const char* name);
  QvString GetProfile();
  void SetStreamPort(int port);
  int GetStreamPort();

  RtpReport GetReport();
  // Changes the report under its lock (SETUP fills it before PLAY).
  template <typename F>
  void EditReport(F f) {
    CQvAutoLock lock(&m_csReport);
    f(m_report);
  }

  // Set once by the registry before the sender is shared.
  CRTSPServer* m_server;
  DWORD m_dwSessionNo;
  DWORD m_dwUserSessionNo;
  DWORD m_dwInitTime;
  DWORD m_dwTotalTime;
  CQvEvent m_TerminatedEvent;  // automatic reset: the stream ended

 protected:
  void SetState(SESSION_STATE state, const char* reportState);
  void EndStream(SESSION_STATE state);

  CQvCritSec m_csReport;
  RtpReport m_report;  // guarded by m_csReport
  // The thread's own; Seek writes them through the handshake.
  std::atomic<SESSION_STATE> m_state;
  std::atomic<DWORD> m_dwTime;
  std::atomic<DWORD> m_dwLastTime;
  std::atomic<bool> m_bVersionV2;
};

// A sender on a TCP connection that SETUP hands over.
class CTCPSender : public CSocketHelper, public CStrmSender {
 public:
  CTCPSender();
  ~CTCPSender() override;

  // Takes the connection and owns it.
  void Assign(SOCKET s) { CSocketHelper::Assign(s); }
  // Wakes a thread blocked on the connection first, then ends it and
  // closes the connection.
  void SayBye() override;
  void Stop() override;
};

class CTCPLiveSender : public CTCPSender {
 public:
  CTCPLiveSender();
  ~CTCPLiveSender() override;

  // 2.0: "<camera id>_<profile>" (camera = id mod 10000); 1.0: the camera
  // index. Sets the total time of a live stream.
  void SetFile(const char* streamText) override;
  eLiveSourceType SetProfile(const char* name) override;
  static eLiveSourceType GetProfileType(const char* name);
  eLiveSourceType GetSourceType() const { return m_kSrcType; }

 protected:
  DWORD ThreadProc() override;

 private:
  // One turn of a running stream.
  void RunningTurn(CLivePacketPool* pool, BYTE* header, bool& answerMode, int& unanswered, DWORD& lastPacketMs);
  // Sends a packet in the stream's form; a thrown int is a failed send.
  void SendPacket(const H264Packet& packet, bool isHeader);

  // The thread's own, taken from the server and the report at its start.
  LiveStreamTimings m_timings;
  int m_port;
  bool m_audioOn;
  bool m_videoOn;
  // The last packet taken from the pool.
  DWORD m_lastTime;
  DWORD m_lastSeq;
  bool m_bTookPacket;
  bool m_bIsFirstIFrameSent;
  eLiveSourceType m_kSrcType;
};
