// Playing a channel from a recorder's live streaming service (QVSP, TCP
// 5150): CRTSPClient speaks the 1.0 requests, CRTSPClient2 the 2.0 forms of
// DESCRIBE, SETUP, PLAY and TEARDOWN (PAUSE and SEEK exist only in 1.0).
// Every request goes on a connection of its own; the SETUP connection is
// handed to a CTCPReceiver and carries the media: length-prefixed packets,
// each answered with 0xFFFFFFFF, which the recorder's sender waits for.
//
// Threads: the receiver's thread fills its packet queue; the player thread
// empties it (GetFrame, ClearQueue) and sends the requests. Nothing
// reconnects by itself: a broken media connection stays broken.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/SocketHelper.h"
#include "clientkit/net/StrmReceiver.h"
#include "clientkit/platform/CriticalSection.h"

namespace replon {

struct RtspClientTimings {
  DWORD connectMs = 10000;     // each connect
  DWORD replyMs = 120000;      // per reply byte of DESCRIBE, SETUP, PLAY and SEEK
  DWORD shortReplyMs = 30000;  // per reply byte of PAUSE and TEARDOWN
  DWORD packetMs = 60000;      // per read inside a media packet
  DWORD idleStepMs = 200;      // between looks at the stop request on an idle stream
};

// GetFrame's answers.
enum : int { kPacketRead = 0, kPacketNone = 1, kPacketBroken = 2, kPacketTooLong = 3 };

// What GetFrame tells of the packet it copied.
struct StreamPacketInfo {
  DWORD value1 = 0;
  DWORD value2 = 0;
  DWORD length = 0;
};

class CTCPReceiver : public clientkit::CNetHelper, public clientkit::CStrmReceiver {
 public:
  static constexpr DWORD kInitialBuf = 65536;
  // The receiver stops reading while this many packets wait.
  static constexpr size_t kQueueLimit = 10;
  // A longer packet breaks the stream.
  static constexpr DWORD kMaxPacket = 16u * 1024 * 1024;

  CTCPReceiver() = default;
  ~CTCPReceiver() override;

  void SetTimings(const RtspClientTimings& t) { m_timings = t; }
  // Closes the media connection, then stops the thread.
  void Disconnect() override;
  int GetReceiverType() const override { return 1; }
  void SetServer(const char* host, int) override { m_szServer = host ? host : ""; }
  void Connect(int port) override { Open(m_szServer.c_str(), port, m_timings.connectMs, true); }
  void Reserved() override {}

  // kPacketBroken once the connection failed; kPacketNone with nothing
  // queued; kPacketTooLong (the packet stays queued) when it does not fit
  // capacity; else the first packet is copied to dest and removed.
  int GetFrame(StreamPacketInfo& info, BYTE* dest, DWORD capacity);
  void ClearQueue();
  size_t QueueCount();
  uint64_t ReceivedBytes() const { return m_received.load(); }

 protected:
  DWORD ThreadProc() override;

 private:
  struct Packet {
    std::vector<BYTE> data;
    DWORD value1 = 0;
    DWORD value2 = 0;
  };
  void ReceiveOne();

  RtspClientTimings m_timings;
  clientkit::CCriticalSection m_queueLock;
  std::deque<Packet> m_queue;
  std::vector<BYTE> m_buf;
  std::atomic<uint64_t> m_received{0};
};

class CRTSPClient {
 public:
  static constexpr int kStreamHeaderMax = 100;

  CRTSPClient() = default;
  virtual ~CRTSPClient();
  CRTSPClient(const CRTSPClient&) = delete;
  CRTSPClient& operator=(const CRTSPClient&) = delete;

  void SetPort(int port) { m_nPort = port; }
  int Port() const { return m_nPort; }
  // The viewer's login session, sent with SETUP.
  void SetSessionNo(DWORD no) { m_dwSessionNo = no; }
  void SetTimings(const RtspClientTimings& t) { m_timings = t; }

  // The stream header of url (at most kStreamHeaderMax bytes; a longer
  // body fails). Stores the URL and its host.
  virtual bool Describe(const std::string& url);
  // A new media connection: 0, 600 when it cannot be had, else the
  // server's status.
  virtual int Setup();
  // Starts the receiver and asks for the flow; true on 200.
  virtual bool Play();
  virtual bool Teardown();
  bool Pause();
  // Empties the receiver's queue once answered (or not).
  bool Seek(DWORD time);
  // Describe and Setup: 606 when Describe fails, else Setup's result.
  int Open(const std::string& url, int audio);
  // Deletes the receiver: its thread ends, the media connection closes.
  void Stop();
  // The receiver's GetFrame; kPacketBroken without a receiver.
  int GetFrame(StreamPacketInfo& info, BYTE* dest, DWORD capacity);

  bool HasReceiver() const { return m_pReceiver != nullptr; }
  CTCPReceiver* Receiver() { return m_pReceiver.get(); }
  const std::string& Url() const { return m_strUrl; }
  const std::string& Host() const { return m_strHost; }
  const BYTE* StreamHeader() const { return m_header; }
  DWORD HeaderLength() const { return m_dwHeaderLength; }
  DWORD TotalTime() const { return m_dwTotalTime; }
  bool AudioFlag() const { return m_bAudio; }
  int CSeq() const { return m_nSeq; }

 protected:
  // The words of DESCRIBE, SETUP, PLAY and TEARDOWN.
  virtual const char* Version() const { return "QVSP/1.0"; }
  // Sends one request (request line, CSeq, headers) on conn and reads the
  // reply head: its status after the version word, -1 without one.
  int Exchange(clientkit::CNetHelper& conn, const char* method, const char* version, const std::string& headers,
               DWORD byteMs, std::string& reply);
  // A request on a connection of its own; its status, -1 on any failure.
  int Request(const char* method, const char* version, const std::string& headers, DWORD byteMs);
  bool Connect(clientkit::CNetHelper& conn);

  int m_nSeq = 0;
  std::string m_strHost;
  std::string m_strUrl;
  int m_nPort = 5150;
  std::unique_ptr<CTCPReceiver> m_pReceiver;
  BYTE m_header[kStreamHeaderMax] = {};
  DWORD m_dwHeaderLength = 0;
  DWORD m_dwTotalTime = 0;
  bool m_bAudio = true;
  DWORD m_dwSessionNo = 0;
  RtspClientTimings m_timings;
};

class CRTSPClient2 : public CRTSPClient {
 protected:
  const char* Version() const override { return "QVSP/2.0"; }
};

}  // namespace replon
