#include "RTSPClient/liveMedia/SimpleRTPSource.h"

SimpleRTPSource* SimpleRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                            unsigned rtpTimestampFrequency, char const* mimeTypeString, unsigned offset,
                                            Boolean doNormalMBitRule) {
  return new SimpleRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, mimeTypeString, offset,
                             doNormalMBitRule);
}

SimpleRTPSource::SimpleRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                 unsigned rtpTimestampFrequency, char const* mimeTypeString, unsigned offset,
                                 Boolean doNormalMBitRule)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency),
      fMIMEtypeString(mimeTypeString ? mimeTypeString : ""),
      fOffset(offset),
      fUseMBitForFrameEnd(doNormalMBitRule) {}

Boolean SimpleRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  if (packet->dataSize() < fOffset) return False;
  fCurrentPacketCompletesFrame = !fUseMBitForFrameEnd || packet->rtpMarkerBit();
  resultSpecialHeaderSize = fOffset;
  return True;
}

BasicUDPSource* BasicUDPSource::createNew(UsageEnvironment& env, Groupsock* inputGS) {
  return new BasicUDPSource(env, inputGS);
}

BasicUDPSource::BasicUDPSource(UsageEnvironment& env, Groupsock* inputGS)
    : FramedSource(env), fInputGS(inputGS), fHaveStartedReading(False) {
  if (fInputGS != nullptr && fInputGS->socketNum() >= 0) {
    makeSocketNonBlocking(fInputGS->socketNum());
    increaseReceiveBufferTo(env, fInputGS->socketNum(), 50 * 1024);
  }
}

BasicUDPSource::~BasicUDPSource() { doStopGettingFrames(); }

void BasicUDPSource::doGetNextFrame() {
  if (!fHaveStartedReading && fInputGS != nullptr && fInputGS->socketNum() >= 0) {
    envir().taskScheduler().turnOnBackgroundReadHandling(fInputGS->socketNum(), incomingPacketHandler, this);
    fHaveStartedReading = True;
  }
}

void BasicUDPSource::doStopGettingFrames() {
  if (fHaveStartedReading && fInputGS != nullptr) {
    envir().taskScheduler().turnOffBackgroundReadHandling(fInputGS->socketNum());
  }
  fHaveStartedReading = False;
}

void BasicUDPSource::incomingPacketHandler(void* source, int) {
  static_cast<BasicUDPSource*>(source)->incomingPacketHandler1();
}

void BasicUDPSource::incomingPacketHandler1() {
  if (!isCurrentlyAwaitingData()) {
    // Nobody asks: let the socket buffer keep it rather than spin on it.
    doStopGettingFrames();
    return;
  }
  SockAddrIn from{0, 0};
  unsigned n = 0;
  if (!fInputGS->handleRead(fTo, fMaxSize, n, from) || n == 0) return;
  fFrameSize = n;
  fPresentationTime = TaskScheduler::wallTime();
  afterGetting(this);
}
