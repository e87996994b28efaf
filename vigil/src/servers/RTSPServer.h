// The base of the live streaming server: the registry of live stream
// senders, the three live packet pools (main stream, CIF and QCIF
// sub-streams) and the stream methods every QVSP request handler shares
// (DESCRIBE, PAUSE, SEEK and the base forms of SETUP, PLAY, TEARDOWN).
//
// One request per connection: the accept thread makes a CRTSPResponder (or
// the live server's CQVSPResponder), which reads one request on its own
// thread, answers it and ends; a successful SETUP hands its connection to
// the new sender as the media stream.
//
// Threads: the registry operations run on request threads and on the accept
// thread (reaping). m_csClient guards m_sessions; senders are unlisted under
// it and stopped after it is released, so no thread waits for a sender's
// send loop while holding it. The send loops never take m_csClient.
#pragma once

#include "base/ThreadAnnotations.h"

#include <memory>
#include <string>
#include <vector>

#include "base/TCPService.h"
#include "core/IPCamConstLite.h"
#include "servers/LivePacketPool.h"
#include "servers/RTPSender.h"
#include "servers/RequestReader.h"

constexpr int QVSP_DEFAULT_PORT = 5150;

typedef std::shared_ptr<CStrmSender> StrmSenderRef;

// The fixed 64-byte stream header that DESCRIBE gives for a sub-stream
// profile ("QVMJ", 320 x 240, 30 frames).
void MakeSubStreamHeader(BYTE out[64]);

class CRTSPServer : public CTCPService {
 public:
  CRTSPServer();
  ~CRTSPServer() override;

  // ---- Sender registry ------------------------------------------------------
  // A new TCP live sender, registered with a fresh random session number
  // (never 0, unique among the registered). With maxConn >= 0 the limit is
  // checked under the same lock: at the limit nothing is created and
  // *atLimit (may be null) is set. Null for a request that is not TCP.
  StrmSenderRef CreateSession(bool isUseTCP, bool isLive, int maxConn = -1, bool* atLimit = nullptr);
  StrmSenderRef GetSession(unsigned long sessionNo);
  StrmSenderRef GetSessionAt(int index);
  // A copy of the report of the sender with that number; FALSE when none.
  BOOL GetSessionReport(unsigned long sessionNo, RtpReport* report);
  int GetClientCount();
  int GetSessionSize() { return GetClientCount(); }
  int GetClientCountByChannel(unsigned long) { return 0; }
  // Unlists the sender and stops it (its media connection closes). A sender
  // that is not listed is left alone.
  void RemoveSession(const StrmSenderRef& sender);
  // Stops every sender and empties the list.
  void KillAll();

  // ---- Pools ----------------------------------------------------------------
  // The CIF or QCIF pool, the main pool for any other type. Owned here.
  CLivePacketPool* GetLiveSource(eLiveSourceType type);
  // When any sender last read that pool (GetMsCount); 0 for other types.
  DWORD GetLastAccessTime(eLiveSourceType type) const;
  void SetHikChannelCount(int count) { m_LiveSource.SetHikChannelCount(count); }
  // The threads that serve the played senders.
  CLiveSendLoops& SendLoops() { return m_sendLoops; }

  // ---- Waits ----------------------------------------------------------------
  void SetStreamTimings(const LiveStreamTimings& t);
  LiveStreamTimings GetStreamTimings();
  // The wait for each byte of a request (the whole head's deadline is the
  // service's SetRequestHeadDeadline).
  void SetByteWaitMs(DWORD ms) { m_dwByteWaitMs = ms; }
  DWORD GetByteWaitMs() const { return m_dwByteWaitMs; }
  // Age after which a sender that was never played is reaped.
  void SetReapAgeMs(DWORD ms) { m_dwReapAgeMs = ms; }

 protected:
  CTCPResponder* CreateResponder() override;
  CTCPResponder* OnAcceptClient(CTCPResponder* r) override;
  // Reaps ended senders and those never played within the reaping age.
  void ThreadProcDo() override;
  // Unlists the dead senders (under m_csClient) into reaped; the caller
  // stops them after the lock is released.
  void CollectDeadSenders(DWORD ageMs, std::vector<StrmSenderRef>& reaped);
  static void StopSenders(std::vector<StrmSenderRef>& senders);

  CQvCritSec m_csClient;
  std::vector<StrmSenderRef> m_sessions GUARDED_BY(m_csClient);
  CLivePacketPool m_LiveSource;
  CLivePacketPool m_LiveSourceQCIF;
  CLivePacketPool m_LiveSourceCIF;
  // Told of the pools' puts; outlives every sender (KillAll comes first).
  CLiveSendLoops m_sendLoops;
  std::atomic<DWORD> m_dwReapAgeMs;

 private:
  CQvCritSec m_csSettings;
  LiveStreamTimings m_timings GUARDED_BY(m_csSettings);
  std::atomic<DWORD> m_dwByteWaitMs;
};

// One request connection of the live server's base.
class CRTSPResponder : public CTCPResponder {
 public:
  CRTSPResponder();
  ~CRTSPResponder() override;

  CRTSPServer* m_pServer;  // set by OnAcceptClient
  int m_nSeq;
  QvString m_URI;
  QvString m_RequestHeader;

 protected:
  // The base dispatcher: the six stream methods, always as 1.0.
  void Do() override;

  // Reads the request head with the server's waits; false when the words
  // overran their limits. Throws the socket's int when it cannot be read.
  bool ReadRequest(RequestLine& words);

  void RTSPDescribe(float version);
  void RTSPSetup(float version);
  void RTSPPlay(float version);
  void RTSPPause(float version);
  void RTSPSeek(float version);
  void RTSPTeardown(float version);

  // "<protocol> 500 Internal Server Error" with the CSeq, whatever the code.
  void ReturnError(int errorCode, const std::string& protocol);
  // The sender named by "Session:"; null when none (or no key).
  StrmSenderRef GetSession();
  // The text after the last "/" of the URI; false when there is no "/".
  bool StreamText(QvString& text, bool& isLive);
  // Gives the connection away: the socket is no longer this responder's.
  SOCKET ReleaseSocket();
  // After Delegate: this responder no longer touches the handle.
  void ForgetSocket() { _socket = INVALID_SOCKET; }
  void SendOk(float version);

  static const char* VersionWord(float version) { return version >= 2.0f ? "QVSP/2.0" : "QVSP/1.0"; }
  static const char* VersionNumber(float version) { return version >= 2.0f ? "2.0" : "1.0"; }
};
