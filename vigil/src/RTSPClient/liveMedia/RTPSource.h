// RTPSource: base of the sources that receive one RTP stream, with the
// reception statistics of each sender (RFC 3550 A.1, A.3, A.8) that RTCP
// reports and that time the frames.
//
// Threads: the stream thread only.
#pragma once

#include <cstdint>
#include <map>

#include "RTSPClient/liveMedia/MediaSource.h"
#include "RTSPClient/liveMedia/RTPInterface.h"

class RTPReceptionStatsDB;

class RTPSource : public FramedSource {
 public:
  static Boolean lookupByName(UsageEnvironment& env, char const* sourceName, RTPSource*& resultSource);

  Boolean curPacketMarkerBit() const { return fCurPacketMarkerBit; }
  unsigned char rtpPayloadFormat() const { return fRTPPayloadFormat; }
  virtual Boolean hasBeenSynchronizedUsingRTCP();
  Groupsock* RTPgs() const { return fRTPInterface.gs(); }
  virtual void setPacketReorderingThresholdTime(unsigned uSeconds) = 0;

  // Our own SSRC, used in the reports about this stream.
  uint32_t SSRC() const { return fSSRC; }
  uint16_t curPacketRTPSeqNum() const { return fCurPacketRTPSeqNum; }
  uint32_t curPacketRTPTimestamp() const { return fCurPacketRTPTimestamp; }
  uint32_t lastReceivedSSRC() const { return fLastReceivedSSRC; }
  unsigned timestampFrequency() const { return fTimestampFrequency; }
  RTPReceptionStatsDB& receptionStatsDB() const { return *fReceptionStatsDB; }

  // Interleaved reception on the RTSP connection (see RTPInterface).
  void setStreamSocket(int sockNum, unsigned char streamChannelId) {
    fRTPInterface.setStreamSocket(sockNum, streamChannelId);
  }
  RTPInterface& rtpInterface() { return fRTPInterface; }

  Boolean isRTPSource() const override;

 protected:
  RTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat, uint32_t rtpTimestampFrequency);
  ~RTPSource() override;

  RTPInterface fRTPInterface;
  uint16_t fCurPacketRTPSeqNum;
  uint32_t fCurPacketRTPTimestamp;
  Boolean fCurPacketMarkerBit;
  Boolean fCurPacketHasBeenSynchronizedUsingRTCP;
  uint32_t fLastReceivedSSRC;

 private:
  unsigned char fRTPPayloadFormat;
  unsigned fTimestampFrequency;
  uint32_t fSSRC;
  RTPReceptionStatsDB* fReceptionStatsDB;
};

// What one sender's packets told us.
class RTPReceptionStats {
 public:
  explicit RTPReceptionStats(uint32_t SSRC);

  uint32_t SSRC() const { return fSSRC; }
  unsigned numPacketsReceivedSinceLastReset() const { return fNumPacketsReceivedSinceLastReset; }
  unsigned totNumPacketsReceived() const { return fTotNumPacketsReceived; }
  uint64_t totBytesReceived() const { return fTotBytesReceived; }
  unsigned totNumPacketsExpected() const { return fHighestExtSeqNumReceived - fBaseExtSeqNumReceived + 1; }
  unsigned baseExtSeqNumReceived() const { return fBaseExtSeqNumReceived; }
  unsigned lastResetExtSeqNumReceived() const { return fLastResetExtSeqNumReceived; }
  unsigned highestExtSeqNumReceived() const { return fHighestExtSeqNumReceived; }
  // Interarrival jitter in timestamp units.
  unsigned jitter() const { return static_cast<unsigned>(fJitter); }
  unsigned lastReceivedSR_NTPmsw() const { return fLastReceivedSR_NTPmsw; }
  unsigned lastReceivedSR_NTPlsw() const { return fLastReceivedSR_NTPlsw; }
  int64_t lastReceivedSR_timeUs() const { return fLastReceivedSR_timeUs; }
  Boolean hasReceivedSR() const { return fHasReceivedSR; }
  Boolean hasBeenSynchronized() const { return fHasBeenSynchronized; }

  // arrivalUs: monotonic microseconds; wallClock: the wall time, read only
  // when a packet starts the presentation-time reference (most never do).
  void noteIncomingPacket(uint16_t seqNum, uint32_t rtpTimestamp, unsigned timestampFrequency,
                          Boolean useForJitterCalculation, int64_t arrivalUs, TimeVal (*wallClock)(),
                          TimeVal& resultPresentationTime, Boolean& resultHasBeenSyncedUsingRTCP, unsigned packetSize);
  void noteIncomingSR(uint32_t ntpTimestampMSW, uint32_t ntpTimestampLSW, uint32_t rtpTimestamp, int64_t arrivalUs);
  // Starts a new report interval.
  void reset();

 private:
  uint32_t fSSRC;
  Boolean fHaveSeenPacket;
  unsigned fNumPacketsReceivedSinceLastReset;
  unsigned fTotNumPacketsReceived;
  uint64_t fTotBytesReceived;
  unsigned fBaseExtSeqNumReceived;
  unsigned fLastResetExtSeqNumReceived;
  unsigned fHighestExtSeqNumReceived;
  double fJitter;
  Boolean fHaveTransit;
  int64_t fPreviousTransit;
  uint32_t fPreviousTimestamp;
  Boolean fHasReceivedSR;
  unsigned fLastReceivedSR_NTPmsw;
  unsigned fLastReceivedSR_NTPlsw;
  int64_t fLastReceivedSR_timeUs;
  // presentation-time mapping: fSyncTimestamp stands for fSyncTime
  Boolean fHasSyncPoint;
  Boolean fHasBeenSynchronized;
  uint32_t fSyncTimestamp;
  TimeVal fSyncTime;
};

class RTPReceptionStatsDB {
 public:
  // More senders than this in one stream are not tracked.
  static constexpr size_t kMaxSources = 32;

  RTPReceptionStatsDB() = default;
  ~RTPReceptionStatsDB();
  RTPReceptionStatsDB(const RTPReceptionStatsDB&) = delete;
  RTPReceptionStatsDB& operator=(const RTPReceptionStatsDB&) = delete;

  unsigned totNumPacketsReceived() const { return fTotNumPacketsReceived; }
  unsigned numActiveSourcesSinceLastReset() const;

  void noteIncomingPacket(uint32_t SSRC, uint16_t seqNum, uint32_t rtpTimestamp, unsigned timestampFrequency,
                          Boolean useForJitterCalculation, int64_t arrivalUs, TimeVal (*wallClock)(),
                          TimeVal& resultPresentationTime, Boolean& resultHasBeenSyncedUsingRTCP, unsigned packetSize);
  void noteIncomingSR(uint32_t SSRC, uint32_t ntpTimestampMSW, uint32_t ntpTimestampLSW, uint32_t rtpTimestamp,
                      int64_t arrivalUs);
  void removeRecord(uint32_t SSRC);
  RTPReceptionStats* lookup(uint32_t SSRC) const;
  // Starts a new report interval for every sender.
  void reset();

  class Iterator {
   public:
    explicit Iterator(RTPReceptionStatsDB& db) : fDB(db), fIt(db.fTable.begin()) {}
    // The next sender; without includeInactiveSources only those heard
    // since the last reset.
    RTPReceptionStats* next(Boolean includeInactiveSources = False);

   private:
    RTPReceptionStatsDB& fDB;
    std::map<uint32_t, RTPReceptionStats*>::iterator fIt;
  };

 private:
  RTPReceptionStats* lookupOrAdd(uint32_t SSRC);

  std::map<uint32_t, RTPReceptionStats*> fTable;
  unsigned fTotNumPacketsReceived = 0;
};

// 16-bit sequence order: True when s1 comes before s2.
inline Boolean seqNumLT(uint16_t s1, uint16_t s2) {
  int diff = s2 - s1;
  if (diff > 0) return diff < 0x8000 ? True : False;
  if (diff < 0) return diff < -0x8000 ? True : False;
  return False;
}
