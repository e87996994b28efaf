// RTCPInstance: the RTCP side of one received RTP stream (RFC 3550): it
// sends receiver reports with our CNAME on the RFC's randomised schedule,
// reads the sender's reports (which time the RTP source's frames) and BYE,
// and says goodbye (report + BYE) when closed.
//
// With bRTSPOverHTTPWorkAround the schedule runs but no report is sent
// while the stream runs (a tunnelled camera cannot take them); the goodbye
// still goes out.
//
// Threads: the stream thread only. Made by createNew, released with
// Medium::close.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RTSPClient/liveMedia/RTPInterface.h"
#include "RTSPClient/liveMedia/RTPSource.h"

class RTPSink;  // a sending side; this client never has one

class RTCPInstance : public Medium {
 public:
  static RTCPInstance* createNew(UsageEnvironment& env, Groupsock* RTCPgs, unsigned totSessionBW,
                                 unsigned char const* cname, RTPSink* sink, RTPSource const* source,
                                 Boolean bRTSPOverHTTPWorkAround, Boolean isSSMSource = False);
  static Boolean lookupByName(UsageEnvironment& env, char const* instanceName, RTCPInstance*& resultInstance);

  unsigned numMembers() const { return 1 + static_cast<unsigned>(fMembers.size()); }

  // handleActiveParticipantsOnly: only a BYE from a sender whose RTP packets
  // we received counts. The handler is cleared before it runs.
  void setByeHandler(TaskFunc* handlerTask, void* clientData, Boolean handleActiveParticipantsOnly = True);
  void setSRHandler(TaskFunc* handlerTask, void* clientData);
  void setRRHandler(TaskFunc* handlerTask, void* clientData);
  void setSpecificRRHandler(netAddressBits fromAddress, Port fromPort, TaskFunc* handlerTask, void* clientData);
  void unsetSpecificRRHandler(netAddressBits fromAddress, Port fromPort);

  Groupsock* RTCPgs() const { return fRTCPInterface.gs(); }
  RTPInterface& rtcpInterface() { return fRTCPInterface; }
  void setStreamSocket(int sockNum, unsigned char streamChannelId) {
    fRTCPInterface.setStreamSocket(sockNum, streamChannelId);
  }

  Boolean isRTCPInstance() const override;

  // Used by the schedule (RTCPSchedule.h).
  void schedule(double nextTime);
  void sendReport();
  int sentPacketSize() const { return fLastSentSize; }

  // For tests and statistics.
  unsigned reportsSent() const { return fReportsSent; }
  unsigned packetsReceived() const { return fPacketsReceived; }
  unsigned malformedDropped() const { return fMalformedDropped; }
  Boolean rtspOverHTTPWorkAround() const { return m_bRTSPOverHTTPWorkAround; }

 protected:
  RTCPInstance(UsageEnvironment& env, Groupsock* RTCPgs, unsigned totSessionBW, unsigned char const* cname,
               RTPSink* sink, RTPSource const* source, Boolean isSSMSource, Boolean bRTSPOverHTTPWorkAround);
  ~RTCPInstance() override;

 private:
  struct Handler {
    TaskFunc* task;
    void* clientData;
  };

  static void onExpire(void* instance);
  void onExpire1();
  static void incomingReportHandler(void* instance, int mask);
  void incomingReportHandler1();
  void processIncomingReport(unsigned char const* pkt, unsigned packetSize, SockAddrIn const& fromAddress);
  void noteMember(uint32_t ssrc);
  void reapOldMembers();
  void addReceiverReport();
  void addSDES();
  void addBYE();
  void sendBuiltPacket();
  uint32_t ourSSRC() const;
  double timeNow() const;

  // set once at construction
  RTPInterface fRTCPInterface;
  unsigned fTotSessionBW;
  std::string fCNAME;
  RTPSink* fSink;
  RTPSource const* fSource;
  uint32_t fFallbackSSRC;

  std::vector<unsigned char> fInBuf;
  std::vector<unsigned char> fOutBuf;
  int fLastSentSize;
  int fLastReceivedSize;
  // schedule state (RFC 3550 A.7)
  double fAveRTCPSize;
  int fIsInitial;
  double fPrevReportTime;
  int fPrevNumMembers;
  unsigned fReportsSent;
  unsigned fOutgoingReportCount;
  unsigned fPacketsReceived;
  unsigned fMalformedDropped;
  std::map<uint32_t, unsigned> fMembers;  // SSRC -> report count when last heard
  Handler fByeHandler;
  Boolean fByeHandleActiveParticipantsOnly;
  Handler fSRHandler;
  Handler fRRHandler;
  std::map<uint64_t, Handler> fSpecificRRHandlers;

  Boolean m_bRTSPOverHTTPWorkAround;
};
