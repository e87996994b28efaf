// The live stream senders: one per stream a viewer opened with SETUP, on
// the SETUP connection's socket. Once PLAY started it, the sender takes one
// camera's packets out of a live packet pool, marks each frame with the
// camera's recording, motion and input state, and writes it to the viewer in
// the 1.0 or 2.0 media form (below).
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
// Threads: no thread of its own. From the first Play to Stop a live sender
// is served by its camera's send loop (servers/LiveSendLoop.h), which
// writes and reads its socket without blocking; each stream's packets still
// go out one after the other, and in answer mode the next packet waits for
// the viewer's answer. Play, Pause, Seek and Stop come from request threads
// and the server's housekeeping; Stop returns once the loop has let go of
// the sender. The loop takes only the pool's lock and the report's, and no
// lock at all across a socket call. GetReport copies the report.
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
#include "servers/LiveSendLoop.h"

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
  DWORD answerWaitMs = 5000;    // one wait for a viewer's answer
  DWORD sendDeadlineMs = 5000;  // one packet's write as a whole; 0: none
  DWORD noPacketMs = 45000;     // a stream without packets for longer ends
  int maxUnanswered = 300;      // unanswered packets that end a stream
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

class CStrmSender {
 public:
  CStrmSender();
  virtual ~CStrmSender();

  // Starts the stream when it has not started and sets it running.
  DWORD Play();
  DWORD Pause();
  // Ends the stream for good; returns once nothing serves it any more.
  virtual void Stop();
  virtual void SayBye();
  // Sets the running time; a live stream does not move.
  void Seek(DWORD time);
  void UpdateTime();
  // From the first Play to Stop.
  bool IsStarted() const { return m_started; }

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
  // The hooks of Play and Stop.
  virtual bool StartStream() REQUIRES(m_csRun) = 0;
  virtual void StopStream() REQUIRES(m_csRun) = 0;
  // The state changed: the stream should look at it soon.
  virtual void StateChanged() REQUIRES(m_csRun) {}

  void SetState(SESSION_STATE state, const char* reportState);
  void EndStream(SESSION_STATE state);

  // Serialises starting and stopping.
  CQvCritSec m_csRun;
  std::atomic<bool> m_started;
  CQvCritSec m_csReport;
  RtpReport m_report GUARDED_BY(m_csReport);
  // The thread's own; Seek writes them through the handshake.
  std::atomic<SESSION_STATE> m_state;
  std::atomic<DWORD> m_dwTime;
  std::atomic<DWORD> m_dwLastTime;
  std::atomic<bool> m_bVersionV2;

 private:
  void UpdateTimeLocked() REQUIRES(m_csReport);
};

// A sender on a TCP connection that SETUP hands over.
class CTCPSender : public CSocketHelper, public CStrmSender {
 public:
  CTCPSender();
  ~CTCPSender() override;

  // Takes the connection and owns it.
  void Assign(SOCKET s) { CSocketHelper::Assign(s); }
  // Shuts the connection down, ends the stream and closes the connection.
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

  // ---- The send loop's, from Attach to Detach -------------------------------
  // What the socket must wait for next (kQvEventReadable, kQvEventWritable or 0) after
  // serving the stream as far as it goes without blocking.
  uint32_t ServeInLoop(const LiveLoopNow& now);
  // The stream's waits, on the loop's tick.
  uint32_t TickInLoop(const LiveLoopNow& now);
  // When the first of its waits in real time ends (real ms); ~0: none.
  uint64_t DueInLoop() const;
  int LoopPort() const { return m_port; }
  uint32_t m_loopArmed;  // the events the loop watches the socket for

 protected:
  bool StartStream() override REQUIRES(m_csRun);
  void StopStream() override REQUIRES(m_csRun);
  void StateChanged() override REQUIRES(m_csRun);

 private:
  // Tells the pool the stream reads no more (once).
  void StopReading();
  // Starts writing a packet in the stream's form.
  void StartOut(const H264Packet& packet, bool isHeader, const LiveLoopNow& now);
  // 0: the packet is out; 1: the socket is full; -1: the write failed.
  int FlushOut();
  void EndOut(bool failed);
  // Reads the viewer's answer: 0 taken, 1 not all there yet, -1 the
  // connection failed.
  int TakeAnswer();
  bool AwaitsAnswer() const { return m_answerMode && m_unanswered != 0; }
  // What has been put for the stream's camera, as a count.
  DWORD PutCount() const;
  // No packet from the camera for longer than the wait allows.
  bool SilentTooLong(const LiveLoopNow& now) const;

  CLiveSendLoops* m_loops;  // null: no server, the stream idles
  CLivePacketPool* m_pool;
  // Registered with m_pool as a reader of m_port.
  bool m_reading;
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
  BYTE m_header[CLivePacketPool::kHeaderSlot];  // the 2.0 header sent last
  DWORD m_lastPacketMs;
  // Whether the pool had more packets, and the put count, at the last take.
  bool m_more;
  DWORD m_putGeneration;
  // Answers.
  bool m_answerMode;
  int m_unanswered;
  DWORD m_answer;
  int m_answerGot;
  uint64_t m_answerDue;  // real ms
  // The packet being written: its head (length, record, tagged packet
  // header) and the shared bytes after the packet header.
  bool m_outPending;
  bool m_outIsHeader;
  H264Packet m_out;
  BYTE m_outHead[4 + 28 + 12];
  size_t m_outHeadLen;
  size_t m_outBodyFrom;
  size_t m_outSent;
  size_t m_outTotal;
  uint64_t m_outDue;  // real ms; 0: no deadline
  // The tick the packet's write began, and how much of the recorder's own
  // stalls since then moved its deadline already.
  DWORD m_outStartMs = 0;
  DWORD m_outStalledMs = 0;
};
