/*
 * Keeps per-sender reception statistics for an RTP stream and turns RTP timestamps into
 * presentation times. RTPSource owns one RTPReceptionStatsDB, which finds or creates a record by
 * SSRC and passes packets and sender reports on to it. Each record extends the 16-bit sequence
 * numbers, smooths the jitter and holds a reference pair of RTP timestamp and time. Local wall
 * time sets that pair at first, and a sender report replaces it with the sender's clock. Resetting
 * starts a new counting interval but leaves totals, jitter and timing alone.
 */
#include "RTSPClient/liveMedia/RTPSource.h"

#include <cstdlib>
#include <random>

namespace {

uint32_t RandomSSRC() {
  static std::random_device rd;
  return static_cast<uint32_t>(rd());
}

// Seconds between 1900 (NTP) and 1970 (Unix).
constexpr int64_t kNtpToUnix = 2208988800LL;

// Ticks may be negative, for a frame older than the reference. For example, 10.2 s with -45000
// ticks at 90000 Hz gives add = -500000 and us = -300000; the borrow at the end turns 10 s and
// -300000 us into 9.7 s.
TimeVal AddTicks(TimeVal base, int64_t ticks, unsigned freq) {
  // Without a frequency ticks have no length, and the division below would fail.
  if (freq == 0) return base;
  // Seconds and microseconds apart: timestamps that jump far at a low
  // frequency move the time by years per packet, which in microseconds
  // alone would overflow within a few thousand packets.
  const int64_t add = (ticks * 1000000) / static_cast<int64_t>(freq);
  const int64_t us = base.tv_usec + add % 1000000;
  TimeVal t;
  t.tv_sec = base.tv_sec + add / 1000000 + us / 1000000;
  t.tv_usec = us % 1000000;
  if (t.tv_usec < 0) {
    t.tv_usec += 1000000;
    t.tv_sec -= 1;
  }
  return t;
}

}  // namespace

// The source registers itself as the interface's owner, so read handlers get this object back as
// their first argument.
RTPSource::RTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                     uint32_t rtpTimestampFrequency)
    : FramedSource(env),
      fRTPInterface(this, RTPgs),
      fCurPacketRTPSeqNum(0),
      fCurPacketRTPTimestamp(0),
      fCurPacketMarkerBit(False),
      fCurPacketHasBeenSynchronizedUsingRTCP(False),
      fLastReceivedSSRC(0),
      fRTPPayloadFormat(rtpPayloadFormat),
      fTimestampFrequency(rtpTimestampFrequency),
      fSSRC(RandomSSRC()),
      fReceptionStatsDB(new RTPReceptionStatsDB()) {}

RTPSource::~RTPSource() { delete fReceptionStatsDB; }

Boolean RTPSource::lookupByName(UsageEnvironment& env, char const* sourceName, RTPSource*& resultSource) {
  resultSource = nullptr;
  MediaSource* source;
  if (!MediaSource::lookupByName(env, sourceName, source)) return False;
  if (!source->isRTPSource()) {
    // The name exists but belongs to another kind of source; resultSource stays null.
    env.setResultMsg(sourceName, " is not a RTP source");
    return False;
  }
  resultSource = static_cast<RTPSource*>(source);
  return True;
}

Boolean RTPSource::hasBeenSynchronizedUsingRTCP() { return fCurPacketHasBeenSynchronizedUsingRTCP; }
Boolean RTPSource::isRTPSource() const { return True; }

RTPReceptionStats::RTPReceptionStats(uint32_t SSRC)
    : fSSRC(SSRC),
      fHaveSeenPacket(False),
      fNumPacketsReceivedSinceLastReset(0),
      fTotNumPacketsReceived(0),
      fTotBytesReceived(0),
      fBaseExtSeqNumReceived(0),
      fLastResetExtSeqNumReceived(0),
      fHighestExtSeqNumReceived(0),
      fJitter(0),
      fHaveTransit(False),
      fPreviousTransit(0),
      fPreviousTimestamp(0),
      fHasReceivedSR(False),
      fLastReceivedSR_NTPmsw(0),
      fLastReceivedSR_NTPlsw(0),
      fLastReceivedSR_timeUs(0),
      fHasSyncPoint(False),
      fHasBeenSynchronized(False),
      fSyncTimestamp(0),
      fSyncTime{0, 0} {}

void RTPReceptionStats::noteIncomingPacket(uint16_t seqNum, uint32_t rtpTimestamp, unsigned timestampFrequency,
                                           Boolean useForJitterCalculation, int64_t arrivalUs, TimeVal (*wallClock)(),
                                           TimeVal& resultPresentationTime, Boolean& resultHasBeenSyncedUsingRTCP,
                                           unsigned packetSize) {
  if (!fHaveSeenPacket) {
    fHaveSeenPacket = True;
    // Start one cycle up, so packets from just before the first one still
    // have an extended number.
    fBaseExtSeqNumReceived = 0x10000u | seqNum;
    fHighestExtSeqNumReceived = fBaseExtSeqNumReceived;
    // One below the first number, so that highest minus last reset counts the first packet as
    // expected.
    fLastResetExtSeqNumReceived = fBaseExtSeqNumReceived - 1;
  } else {
    uint16_t highest = static_cast<uint16_t>(fHighestExtSeqNumReceived);
    // The comparison works across the wrap: with highest 0x1FFFE, sequence number 3 counts as
    // newer, is numerically smaller, and so becomes 0x20003.
    if (seqNumLT(highest, seqNum)) {
      unsigned cycles = fHighestExtSeqNumReceived & 0xFFFF0000u;
      if (seqNum < highest) cycles += 0x10000u;  // wrapped
      fHighestExtSeqNumReceived = cycles | seqNum;
    } else {
      // A late packet: it may stand before the first one we saw.
      uint16_t base = static_cast<uint16_t>(fBaseExtSeqNumReceived);
      if (seqNumLT(seqNum, base)) {
        unsigned diff = static_cast<uint16_t>(base - seqNum);
        // Moving the base back keeps the expected count right: base 0x10002 and a late 0xFFFF give
        // diff 3 and base 0xFFFF. The test keeps the unsigned base from going below zero.
        if (diff < fBaseExtSeqNumReceived) fBaseExtSeqNumReceived -= diff;
      }
    }
  }
  // Late and duplicate packets count too, so more packets can be received than the sequence range
  // expects.
  ++fNumPacketsReceivedSinceLastReset;
  ++fTotNumPacketsReceived;
  fTotBytesReceived += packetSize;

  // Packets that repeat the previous timestamp, such as the pieces of one video frame, are left
  // out, since their spread in arrival comes from sending one after another and not from network
  // delay.
  if (useForJitterCalculation && timestampFrequency != 0 && (!fHaveTransit || rtpTimestamp != fPreviousTimestamp)) {
    // Whole seconds and the rest apart: the product of the microseconds and a
    // frequency a camera's SDP names would overflow after a few hours.
    const int64_t freq = static_cast<int64_t>(timestampFrequency);
    // Arrival in timestamp units: 2500000 us at 90000 Hz gives 180000 + 45000 = 225000.
    int64_t arrival = (arrivalUs / 1000000) * freq + (arrivalUs % 1000000) * freq / 1000000;
    int64_t transit = arrival - static_cast<int64_t>(rtpTimestamp);
    if (fHaveTransit) {
      // The two clocks have unrelated zero points; the offset cancels in the difference of two
      // transit times.
      int64_t d = transit - fPreviousTransit;
      // Transit times are taken modulo 2^32, as the timestamps wrap.
      d = static_cast<int32_t>(static_cast<uint32_t>(d));
      if (d < 0) d = -d;
      // Each new difference moves the average by one sixteenth: from 0, a d of 160 gives 10.
      fJitter += (static_cast<double>(d) - fJitter) / 16.0;
    }
    fHaveTransit = True;
    fPreviousTransit = transit;
    fPreviousTimestamp = rtpTimestamp;
  }

  // No sender report and no packet so far, so local wall time stands in for this timestamp. If a
  // report came first, the reference exists already and wallClock is not called.
  if (!fHasSyncPoint) {
    fHasSyncPoint = True;
    fSyncTimestamp = rtpTimestamp;
    fSyncTime = wallClock();
  }
  // The signed 32-bit difference survives the wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks. A
  // timestamp slightly behind the reference comes out negative.
  int32_t ticks = static_cast<int32_t>(rtpTimestamp - fSyncTimestamp);
  resultPresentationTime = AddTicks(fSyncTime, ticks, timestampFrequency);
  resultHasBeenSyncedUsingRTCP = fHasBeenSynchronized;
  // Move the reference along, so timestamps that wrap stay close to it.
  fSyncTimestamp = rtpTimestamp;
  fSyncTime = resultPresentationTime;
}

void RTPReceptionStats::noteIncomingSR(uint32_t ntpTimestampMSW, uint32_t ntpTimestampLSW, uint32_t rtpTimestamp,
                                       int64_t arrivalUs) {
  fHasReceivedSR = True;
  fLastReceivedSR_NTPmsw = ntpTimestampMSW;
  fLastReceivedSR_NTPlsw = ntpTimestampLSW;
  fLastReceivedSR_timeUs = arrivalUs;
  TimeVal t;
  t.tv_sec = static_cast<int64_t>(ntpTimestampMSW) - kNtpToUnix;
  // The low word is a fraction of a second in units of 1/2^32, so 0x80000000 becomes 500000 us.
  t.tv_usec = static_cast<int64_t>((static_cast<uint64_t>(ntpTimestampLSW) * 1000000u) >> 32);
  // Later packets are timed from this pair, so presentation times can jump, even backwards, when
  // the sender's clock differs from the one used before.
  fSyncTimestamp = rtpTimestamp;
  fSyncTime = t;
  fHasSyncPoint = True;
  fHasBeenSynchronized = True;
}

void RTPReceptionStats::reset() {
  fNumPacketsReceivedSinceLastReset = 0;
  // The next interval's expected count starts after the highest number seen so far.
  fLastResetExtSeqNumReceived = fHighestExtSeqNumReceived;
}

RTPReceptionStatsDB::~RTPReceptionStatsDB() {
  // The table owns its records, so pointers handed out by lookup or the iterator end with it.
  for (auto& e : fTable) delete e.second;
}

unsigned RTPReceptionStatsDB::numActiveSourcesSinceLastReset() const {
  unsigned n = 0;
  for (const auto& e : fTable) {
    if (e.second->numPacketsReceivedSinceLastReset() > 0) ++n;
  }
  return n;
}

RTPReceptionStats* RTPReceptionStatsDB::lookup(uint32_t SSRC) const {
  auto it = fTable.find(SSRC);
  return it == fTable.end() ? nullptr : it->second;
}

// Returns null for a new sender once the table holds kMaxSources records; known senders are still
// found. Callers must check.
RTPReceptionStats* RTPReceptionStatsDB::lookupOrAdd(uint32_t SSRC) {
  RTPReceptionStats* stats = lookup(SSRC);
  if (stats == nullptr && fTable.size() < kMaxSources) {
    stats = new RTPReceptionStats(SSRC);
    fTable[SSRC] = stats;
  }
  return stats;
}

void RTPReceptionStatsDB::noteIncomingPacket(uint32_t SSRC, uint16_t seqNum, uint32_t rtpTimestamp,
                                             unsigned timestampFrequency, Boolean useForJitterCalculation,
                                             int64_t arrivalUs, TimeVal (*wallClock)(), TimeVal& resultPresentationTime,
                                             Boolean& resultHasBeenSyncedUsingRTCP, unsigned packetSize) {
  // Counts packets of untracked senders as well, so this total can exceed the sum over the
  // records.
  ++fTotNumPacketsReceived;
  RTPReceptionStats* stats = lookupOrAdd(SSRC);
  // An untracked sender has no timestamp reference, so its packet is simply stamped with the
  // current wall time.
  if (stats == nullptr) {
    resultPresentationTime = wallClock();
    resultHasBeenSyncedUsingRTCP = False;
    return;
  }
  stats->noteIncomingPacket(seqNum, rtpTimestamp, timestampFrequency, useForJitterCalculation, arrivalUs, wallClock,
                            resultPresentationTime, resultHasBeenSyncedUsingRTCP, packetSize);
}

void RTPReceptionStatsDB::noteIncomingSR(uint32_t SSRC, uint32_t ntpTimestampMSW, uint32_t ntpTimestampLSW,
                                         uint32_t rtpTimestamp, int64_t arrivalUs) {
  // A report can arrive before any RTP packet and then creates a record with no packets, which the
  // iterator skips by default.
  RTPReceptionStats* stats = lookupOrAdd(SSRC);
  if (stats != nullptr) stats->noteIncomingSR(ntpTimestampMSW, ntpTimestampLSW, rtpTimestamp, arrivalUs);
}

// Pointers to this record become invalid. If the sender is heard again it starts afresh, without
// its old counts or synchronisation.
void RTPReceptionStatsDB::removeRecord(uint32_t SSRC) {
  auto it = fTable.find(SSRC);
  if (it == fTable.end()) return;
  delete it->second;
  fTable.erase(it);
}

void RTPReceptionStatsDB::reset() {
  for (auto& e : fTable) e.second->reset();
}

RTPReceptionStats* RTPReceptionStatsDB::Iterator::next(Boolean includeInactiveSources) {
  while (fIt != fDB.fTable.end()) {
    RTPReceptionStats* stats = fIt->second;
    // Step on before returning, so the caller may remove the returned record without breaking the
    // iteration.
    ++fIt;
    if (includeInactiveSources || stats->numPacketsReceivedSinceLastReset() > 0) return stats;
  }
  return nullptr;
}
