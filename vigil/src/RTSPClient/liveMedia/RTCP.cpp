#include "RTSPClient/liveMedia/RTCP.h"

#include <random>

#include "RTSPClient/liveMedia/RTCPSchedule.h"

namespace {

constexpr unsigned kMaxRTCPPacketSize = 1450;
constexpr unsigned kPreferredPacketSize = 1000;
constexpr unsigned kIPUDPHeaderSize = 28;
constexpr unsigned char RTCP_PT_SR = 200;
constexpr unsigned char RTCP_PT_RR = 201;
constexpr unsigned char RTCP_PT_SDES = 202;
constexpr unsigned char RTCP_PT_BYE = 203;

uint32_t RtcpGet32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void SetLength(std::vector<unsigned char>& out, size_t headerAt) {
  size_t words = (out.size() - headerAt) / 4 - 1;
  out[headerAt + 2] = static_cast<unsigned char>(words >> 8);
  out[headerAt + 3] = static_cast<unsigned char>(words);
}

uint64_t AddrKey(netAddressBits addr, Port port) { return (static_cast<uint64_t>(addr) << 16) | port.num(); }

}  // namespace

RTCPInstance* RTCPInstance::createNew(UsageEnvironment& env, Groupsock* RTCPgs, unsigned totSessionBW,
                                      unsigned char const* cname, RTPSink* sink, RTPSource const* source,
                                      Boolean bRTSPOverHTTPWorkAround, Boolean isSSMSource) {
  return new RTCPInstance(env, RTCPgs, totSessionBW, cname, sink, source, isSSMSource, bRTSPOverHTTPWorkAround);
}

Boolean RTCPInstance::lookupByName(UsageEnvironment& env, char const* instanceName, RTCPInstance*& resultInstance) {
  resultInstance = nullptr;
  Medium* medium;
  if (!Medium::lookupByName(env, instanceName, medium)) return False;
  if (!medium->isRTCPInstance()) {
    env.setResultMsg(instanceName, " is not a RTCP instance");
    return False;
  }
  resultInstance = static_cast<RTCPInstance*>(medium);
  return True;
}

RTCPInstance::RTCPInstance(UsageEnvironment& env, Groupsock* RTCPgs, unsigned totSessionBW, unsigned char const* cname,
                           RTPSink* sink, RTPSource const* source,
                           Boolean /*isSSMSource: reports go to the session address either way*/,
                           Boolean bRTSPOverHTTPWorkAround)
    : Medium(env),
      fRTCPInterface(this, RTCPgs),
      fTotSessionBW(totSessionBW),
      fCNAME(cname ? reinterpret_cast<char const*>(cname) : ""),
      fSink(sink),
      fSource(source),
      fFallbackSSRC(static_cast<uint32_t>(std::random_device{}())),
      fLastSentSize(0),
      fLastReceivedSize(0),
      fAveRTCPSize(0),
      fIsInitial(1),
      fPrevReportTime(0),
      fPrevNumMembers(0),
      fReportsSent(0),
      fOutgoingReportCount(1),
      fPacketsReceived(0),
      fMalformedDropped(0),
      fByeHandler{nullptr, nullptr},
      fByeHandleActiveParticipantsOnly(True),
      fSRHandler{nullptr, nullptr},
      fRRHandler{nullptr, nullptr},
      m_bRTSPOverHTTPWorkAround(False) {
  if (fCNAME.size() > 255) fCNAME.resize(255);  // an SDES item holds 255 bytes
  fInBuf.resize(kMaxRTCPPacketSize);
  fOutBuf.reserve(kMaxRTCPPacketSize);
  fPrevReportTime = timeNow();
  fPrevNumMembers = static_cast<int>(numMembers());
  fRTCPInterface.startNetworkReading(incomingReportHandler);
  // Fixed before the timer starts, so its first expiry already obeys it.
  m_bRTSPOverHTTPWorkAround = bRTSPOverHTTPWorkAround;
  onExpire1();
}

RTCPInstance::~RTCPInstance() {
  fRTCPInterface.stopNetworkReading();
  // Leave the session at once: a report and a BYE, whatever the flag.
  fOutBuf.clear();
  addReceiverReport();
  addBYE();
  sendBuiltPacket();
  envir().taskScheduler().unscheduleDelayedTask(nextTask());
}

Boolean RTCPInstance::isRTCPInstance() const { return True; }

double RTCPInstance::timeNow() const { return static_cast<double>(TaskScheduler::nowMicroseconds()) / 1e6; }

uint32_t RTCPInstance::ourSSRC() const { return fSource != nullptr ? fSource->SSRC() : fFallbackSSRC; }

void RTCPInstance::setByeHandler(TaskFunc* handlerTask, void* clientData, Boolean handleActiveParticipantsOnly) {
  fByeHandler = Handler{handlerTask, clientData};
  fByeHandleActiveParticipantsOnly = handleActiveParticipantsOnly;
}

void RTCPInstance::setSRHandler(TaskFunc* handlerTask, void* clientData) {
  fSRHandler = Handler{handlerTask, clientData};
}

void RTCPInstance::setRRHandler(TaskFunc* handlerTask, void* clientData) {
  fRRHandler = Handler{handlerTask, clientData};
}

void RTCPInstance::setSpecificRRHandler(netAddressBits fromAddress, Port fromPort, TaskFunc* handlerTask,
                                        void* clientData) {
  if (handlerTask == nullptr) {
    unsetSpecificRRHandler(fromAddress, fromPort);
    return;
  }
  fSpecificRRHandlers[AddrKey(fromAddress, fromPort)] = Handler{handlerTask, clientData};
}

void RTCPInstance::unsetSpecificRRHandler(netAddressBits fromAddress, Port fromPort) {
  fSpecificRRHandlers.erase(AddrKey(fromAddress, fromPort));
}

void RTCPInstance::schedule(double nextTime) {
  double delay = nextTime - timeNow();
  if (delay < 0) delay = 0;
  envir().taskScheduler().rescheduleDelayedTask(nextTask(), static_cast<int64_t>(delay * 1e6), onExpire, this);
}

void RTCPInstance::onExpire(void* instance) {
  RTCPInstance* self = static_cast<RTCPInstance*>(instance);
  self->nextTask() = nullptr;
  self->onExpire1();
}

void RTCPInstance::onExpire1() {
  // RTCP bandwidth: 5% of the session's, in bytes per second.
  double rtcpBW = 0.05 * fTotSessionBW * 1024 / 8;
  int senders = fSink != nullptr ? 1 : 0;
  OnExpire(this, static_cast<int>(numMembers()), senders, rtcpBW, senders, &fAveRTCPSize, &fIsInitial, timeNow(),
           &fPrevReportTime, &fPrevNumMembers, m_bRTSPOverHTTPWorkAround == 1 ? 1 : 0);
}

void RTCPInstance::sendReport() {
  fOutBuf.clear();
  addReceiverReport();
  addSDES();
  sendBuiltPacket();
  ++fReportsSent;
  // Members silent for five report intervals are taken to have left.
  if (++fOutgoingReportCount % 5 == 0) reapOldMembers();
}

void RTCPInstance::addReceiverReport() {
  size_t at = fOutBuf.size();
  Put32(fOutBuf, 0);  // header, filled in below
  Put32(fOutBuf, ourSSRC());
  unsigned count = 0;
  if (fSource != nullptr) {
    RTPReceptionStatsDB& db = fSource->receptionStatsDB();
    RTPReceptionStatsDB::Iterator it(db);
    int64_t nowUs = TaskScheduler::nowMicroseconds();
    while (RTPReceptionStats* stats = it.next()) {
      if (count == 31 || fOutBuf.size() + 24 > kPreferredPacketSize) break;
      unsigned highest = stats->highestExtSeqNumReceived();
      int64_t expectedInterval = static_cast<int64_t>(highest) - stats->lastResetExtSeqNumReceived();
      int64_t lostInterval = expectedInterval - stats->numPacketsReceivedSinceLastReset();
      unsigned fraction = (expectedInterval <= 0 || lostInterval <= 0)
                              ? 0
                              : static_cast<unsigned>((lostInterval << 8) / expectedInterval);
      if (fraction > 255) fraction = 255;
      int64_t lost = static_cast<int64_t>(stats->totNumPacketsExpected()) - stats->totNumPacketsReceived();
      if (lost > 0x7FFFFF) lost = 0x7FFFFF;
      if (lost < -0x800000) lost = -0x800000;
      uint32_t lsr = 0;
      uint32_t dlsr = 0;
      if (stats->hasReceivedSR()) {
        lsr = (stats->lastReceivedSR_NTPmsw() << 16) | (stats->lastReceivedSR_NTPlsw() >> 16);
        int64_t delayUs = nowUs - stats->lastReceivedSR_timeUs();
        dlsr = static_cast<uint32_t>((delayUs * 65536) / 1000000);
      }
      Put32(fOutBuf, stats->SSRC());
      Put32(fOutBuf, (fraction << 24) | (static_cast<uint32_t>(lost) & 0xFFFFFF));
      Put32(fOutBuf, highest);
      Put32(fOutBuf, stats->jitter());
      Put32(fOutBuf, lsr);
      Put32(fOutBuf, dlsr);
      ++count;
    }
    db.reset();
  }
  fOutBuf[at] = static_cast<unsigned char>(0x80 | count);
  fOutBuf[at + 1] = RTCP_PT_RR;
  SetLength(fOutBuf, at);
}

void RTCPInstance::addSDES() {
  size_t at = fOutBuf.size();
  Put32(fOutBuf, 0);
  Put32(fOutBuf, ourSSRC());
  fOutBuf.push_back(1);  // CNAME
  fOutBuf.push_back(static_cast<unsigned char>(fCNAME.size()));
  fOutBuf.insert(fOutBuf.end(), fCNAME.begin(), fCNAME.end());
  // The item list ends with at least one zero byte, up to a word boundary.
  do {
    fOutBuf.push_back(0);
  } while ((fOutBuf.size() - at) % 4 != 0);
  fOutBuf[at] = 0x81;
  fOutBuf[at + 1] = RTCP_PT_SDES;
  SetLength(fOutBuf, at);
}

void RTCPInstance::addBYE() {
  size_t at = fOutBuf.size();
  Put32(fOutBuf, 0);
  Put32(fOutBuf, ourSSRC());
  fOutBuf[at] = 0x81;
  fOutBuf[at + 1] = RTCP_PT_BYE;
  SetLength(fOutBuf, at);
}

void RTCPInstance::sendBuiltPacket() {
  fRTCPInterface.sendPacket(fOutBuf.data(), static_cast<unsigned>(fOutBuf.size()));
  fLastSentSize = static_cast<int>(fOutBuf.size() + kIPUDPHeaderSize);
}

void RTCPInstance::incomingReportHandler(void* instance, int) {
  static_cast<RTCPInstance*>(instance)->incomingReportHandler1();
}

void RTCPInstance::incomingReportHandler1() {
  unsigned packetSize = 0;
  SockAddrIn fromAddress{0, 0};
  if (!fRTCPInterface.handleRead(fInBuf.data(), static_cast<unsigned>(fInBuf.size()), packetSize, fromAddress) ||
      packetSize == 0) {
    return;
  }
  processIncomingReport(fInBuf.data(), packetSize, fromAddress);
}

void RTCPInstance::processIncomingReport(unsigned char const* pkt, unsigned packetSize, SockAddrIn const& fromAddress) {
  // A compound packet must start with a report, every part must be version 2,
  // only the last may be padded, and the parts must fill it exactly.
  if (packetSize < 4 || (pkt[0] & 0xE0) != 0x80 || (pkt[1] != RTCP_PT_SR && pkt[1] != RTCP_PT_RR)) {
    ++fMalformedDropped;
    return;
  }
  unsigned pos = 0;
  while (pos < packetSize) {
    if (packetSize - pos < 4 || (pkt[pos] & 0xC0) != 0x80) {
      ++fMalformedDropped;
      return;
    }
    unsigned len = 4 * (1 + ((pkt[pos + 2] << 8) | pkt[pos + 3]));
    if (len > packetSize - pos || ((pkt[pos] & 0x20) && pos + len != packetSize)) {
      ++fMalformedDropped;
      return;
    }
    pos += len;
  }
  ++fPacketsReceived;
  fLastReceivedSize = static_cast<int>(packetSize + kIPUDPHeaderSize);
  OnReceive(fLastReceivedSize, &fAveRTCPSize);

  int64_t nowUs = TaskScheduler::nowMicroseconds();
  pos = 0;
  Boolean sawBye = False;
  while (pos < packetSize) {
    unsigned char const* p = pkt + pos;
    unsigned len = 4 * (1 + ((p[2] << 8) | p[3]));
    unsigned count = p[0] & 0x1F;
    unsigned char pt = p[1];
    pos += len;
    if (len < 8 && pt != RTCP_PT_BYE) continue;
    uint32_t senderSSRC = len >= 8 ? RtcpGet32(p + 4) : 0;
    switch (pt) {
      case RTCP_PT_SR:
        if (len < 28) break;
        noteMember(senderSSRC);
        if (fSource != nullptr) {
          fSource->receptionStatsDB().noteIncomingSR(senderSSRC, RtcpGet32(p + 8), RtcpGet32(p + 12), RtcpGet32(p + 16),
                                                     nowUs);
        }
        if (fSRHandler.task != nullptr) fSRHandler.task(fSRHandler.clientData);
        break;
      case RTCP_PT_RR: {
        noteMember(senderSSRC);
        auto specific = fSpecificRRHandlers.find(AddrKey(fromAddress.sin_addr, Port(fromAddress.sin_port)));
        if (specific != fSpecificRRHandlers.end()) specific->second.task(specific->second.clientData);
        if (fRRHandler.task != nullptr) fRRHandler.task(fRRHandler.clientData);
        break;
      }
      case RTCP_PT_SDES:
        if (count > 0) noteMember(senderSSRC);
        break;
      case RTCP_PT_BYE:
        for (unsigned i = 0; i < count && 4 + 4 * (i + 1) <= len; ++i) {
          uint32_t ssrc = RtcpGet32(p + 4 + 4 * i);
          fMembers.erase(ssrc);
          Boolean known = fSource != nullptr && fSource->receptionStatsDB().lookup(ssrc) != nullptr;
          if (!sawBye && (known || !fByeHandleActiveParticipantsOnly) && fByeHandler.task != nullptr) {
            sawBye = True;
            Handler h = fByeHandler;
            fByeHandler = Handler{nullptr, nullptr};
            h.task(h.clientData);
          }
        }
        break;
      default: break;
    }
  }
}

void RTCPInstance::noteMember(uint32_t ssrc) {
  if (ssrc == ourSSRC()) return;
  // A flood of made-up SSRCs must not grow the table without end.
  if (fMembers.size() >= 256 && fMembers.find(ssrc) == fMembers.end()) return;
  fMembers[ssrc] = fOutgoingReportCount;
}

void RTCPInstance::reapOldMembers() {
  for (auto it = fMembers.begin(); it != fMembers.end();) {
    if (it->second + 5 < fOutgoingReportCount) {
      it = fMembers.erase(it);
    } else {
      ++it;
    }
  }
}
