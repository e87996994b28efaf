// BufferedPacket, BufferedPacketFactory and ReorderingPacketBuffer.
#include <cstdio>
#include <cstring>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

BufferedPacket::BufferedPacket() : BufferedPacket(kDefaultSize) {}

BufferedPacket::BufferedPacket(unsigned size)
    : fPacketSize(size),
      fView(nullptr),
      fViewSize(0),
      fHead(0),
      fTail(0),
      fUseCount(0),
      fNextPacket(nullptr),
      fRTPSeqNo(0),
      fRTPTimestamp(0),
      fPresentationTime{0, 0},
      fHasBeenSyncedUsingRTCP(False),
      fRTPMarkerBit(False),
      fIsFirstPacket(False),
      fTimeReceivedUs(0),
      fQueuedBytes(0) {}

BufferedPacket::~BufferedPacket() {}

void BufferedPacket::reset() {
  fHead = fTail = 0;
  fUseCount = 0;
  fIsFirstPacket = False;
  fNextPacket = nullptr;
  fBuf.clear();
  fView = nullptr;
  fViewSize = 0;
}

void BufferedPacket::setData(unsigned char const* data, unsigned size) {
  if (size > fPacketSize) size = fPacketSize;
  fBuf.assign(data, data + size);
  fView = nullptr;
  fViewSize = 0;
  fHead = 0;
  fTail = size;
}

void BufferedPacket::setView(unsigned char* data, unsigned size) {
  if (size > fPacketSize) size = fPacketSize;
  fBuf.clear();
  fView = data;
  fViewSize = size;
  fHead = 0;
  fTail = size;
}

void BufferedPacket::keepData() {
  if (fView == nullptr) return;
  fBuf.assign(fView, fView + fViewSize);
  fView = nullptr;
  fViewSize = 0;
}

void BufferedPacket::assignMiscParams(uint16_t rtpSeqNo, uint32_t rtpTimestamp, TimeVal presentationTime,
                                      Boolean hasBeenSyncedUsingRTCP, Boolean rtpMarkerBit, int64_t timeReceivedUs) {
  fRTPSeqNo = rtpSeqNo;
  fRTPTimestamp = rtpTimestamp;
  fPresentationTime = presentationTime;
  fHasBeenSyncedUsingRTCP = hasBeenSyncedUsingRTCP;
  fRTPMarkerBit = rtpMarkerBit;
  fTimeReceivedUs = timeReceivedUs;
}

void BufferedPacket::skip(unsigned numBytes) {
  fHead += numBytes;
  if (fHead > fTail) fHead = fTail;
}

void BufferedPacket::removePadding(unsigned numBytes) {
  if (numBytes > fTail - fHead) numBytes = fTail - fHead;
  fTail -= numBytes;
}

void BufferedPacket::replaceHead(unsigned oldBytes, unsigned char const* newBytes, unsigned n) {
  keepData();
  if (oldBytes > fTail - fHead) oldBytes = fTail - fHead;
  fBuf.erase(fBuf.begin() + fHead, fBuf.begin() + fHead + oldBytes);
  fBuf.insert(fBuf.begin() + fHead, newBytes, newBytes + n);
  fTail = fTail - oldBytes + n;
}

void BufferedPacket::appendData(unsigned char const* bytes, unsigned n) {
  keepData();
  fBuf.erase(fBuf.begin() + fTail, fBuf.end());
  fBuf.insert(fBuf.end(), bytes, bytes + n);
  fTail += n;
}

unsigned BufferedPacket::nextEnclosedFrameSize(unsigned char*& /*framePtr*/, unsigned dataSize) { return dataSize; }

void BufferedPacket::getNextEnclosedFrameParameters(unsigned char*& framePtr, unsigned dataSize, unsigned& frameSize,
                                                    unsigned& frameDurationInMicroseconds) {
  frameSize = nextEnclosedFrameSize(framePtr, dataSize);
  frameDurationInMicroseconds = 0;
}

void BufferedPacket::use(unsigned char* to, unsigned toSize, unsigned& bytesUsed, unsigned& bytesTruncated,
                         uint16_t& rtpSeqNo, uint32_t& rtpTimestamp, TimeVal& presentationTime,
                         Boolean& hasBeenSyncedUsingRTCP, Boolean& rtpMarkerBit) {
  unsigned char* origFramePtr = data();
  unsigned char* framePtr = origFramePtr;
  unsigned frameSize = 0;
  unsigned durationUs = 0;
  getNextEnclosedFrameParameters(framePtr, dataSize(), frameSize, durationUs);
  // A per-frame header must not lead past the packet's end.
  unsigned headerSize = static_cast<unsigned>(framePtr - origFramePtr);
  if (headerSize > dataSize()) headerSize = dataSize();
  unsigned left = dataSize() - headerSize;
  if (frameSize > left) frameSize = left;
  if (frameSize > toSize) {
    bytesTruncated = frameSize - toSize;
    bytesUsed = toSize;
  } else {
    bytesTruncated = 0;
    bytesUsed = frameSize;
  }
  if (bytesUsed > 0) memmove(to, origFramePtr + headerSize, bytesUsed);
  fHead += headerSize + frameSize;
  ++fUseCount;
  rtpSeqNo = fRTPSeqNo;
  rtpTimestamp = fRTPTimestamp;
  presentationTime = fPresentationTime;
  hasBeenSyncedUsingRTCP = fHasBeenSyncedUsingRTCP;
  rtpMarkerBit = fRTPMarkerBit;
  // A later frame of the same packet plays after this one.
  fPresentationTime.tv_usec += durationUs;
  fPresentationTime.tv_sec += fPresentationTime.tv_usec / 1000000;
  fPresentationTime.tv_usec %= 1000000;
}

BufferedPacketFactory::BufferedPacketFactory() : preferredBufSize(BufferedPacket::kDefaultSize) {}
BufferedPacketFactory::~BufferedPacketFactory() {}

BufferedPacket* BufferedPacketFactory::createNewPacket(MultiFramedRTPSource*) {
  return new BufferedPacket(static_cast<unsigned>(preferredBufSize));
}

void BufferedPacketFactory::setPreferredBufferSize(unsigned long pSize) {
  if (pSize < BufferedPacket::kDefaultSize) pSize = BufferedPacket::kDefaultSize;
  preferredBufSize = pSize;
  if (RtspChatter()) fprintf(stderr, "### BufferedPacketFactory::setPreferredBufferSize with %lu\n", pSize);
}

ReorderingPacketBuffer::ReorderingPacketBuffer(BufferedPacketFactory* packetFactory)
    : fPacketFactory(packetFactory ? packetFactory : new BufferedPacketFactory()),
      fThresholdTime(100000),
      fHaveSeenFirstPacket(False),
      fNextExpectedSeqNo(0),
      fHeadPacket(nullptr),
      fTailPacket(nullptr),
      fSavedPacket(nullptr),
      fSavedPacketFree(True),
      fNumQueued(0),
      fBytesQueued(0),
      fViewPacket(nullptr),
      fLossPending(False),
      fDroppedAtBound(0) {}

ReorderingPacketBuffer::~ReorderingPacketBuffer() {
  reset();
  delete fSavedPacket;
  delete fPacketFactory;
}

void ReorderingPacketBuffer::reset() {
  BufferedPacket* p = fHeadPacket;
  while (p != nullptr) {
    BufferedPacket* next = p->nextPacket();
    if (p != fSavedPacket) delete p;
    p = next;
  }
  if (fSavedPacket != nullptr) fSavedPacket->reset();
  fSavedPacketFree = True;
  fHeadPacket = fTailPacket = nullptr;
  fHaveSeenFirstPacket = False;
  fNumQueued = 0;
  fBytesQueued = 0;
  fViewPacket = nullptr;
  fLossPending = False;
}

BufferedPacket* ReorderingPacketBuffer::getFreePacket(MultiFramedRTPSource* ourSource) {
  if (fSavedPacket == nullptr) {
    fSavedPacket = fPacketFactory->createNewPacket(ourSource);
    fSavedPacketFree = True;
  }
  if (fSavedPacketFree) {
    fSavedPacketFree = False;
    fSavedPacket->reset();
    return fSavedPacket;
  }
  return fPacketFactory->createNewPacket(ourSource);
}

Boolean ReorderingPacketBuffer::storePacket(BufferedPacket* bPacket) {
  uint16_t seq = bPacket->rtpSeqNo();
  if (!fHaveSeenFirstPacket) {
    fNextExpectedSeqNo = seq;
    bPacket->isFirstPacket() = True;
    fHaveSeenFirstPacket = True;
  }
  // A packet a little behind is too late; one far behind means the sender
  // started again, and is queued to be followed once its wait runs out.
  if (seqNumLT(seq, fNextExpectedSeqNo) && seqNumLT(fNextExpectedSeqNo, static_cast<uint16_t>(seq + 100))) {
    return False;
  }
  BufferedPacket* before = nullptr;
  BufferedPacket* after = fHeadPacket;
  if (fTailPacket != nullptr && seqNumLT(fTailPacket->rtpSeqNo(), seq)) {
    // In sequence: the usual case, without a walk through the queue.
    before = fTailPacket;
    after = nullptr;
  }
  while (after != nullptr) {
    if (seqNumLT(seq, after->rtpSeqNo())) break;
    if (seq == after->rtpSeqNo()) return False;  // duplicate
    before = after;
    after = after->nextPacket();
  }
  bPacket->nextPacket() = after;
  if (before == nullptr) {
    fHeadPacket = bPacket;
  } else {
    before->nextPacket() = bPacket;
  }
  if (after == nullptr) fTailPacket = bPacket;
  ++fNumQueued;
  bPacket->queuedBytes() = bPacket->bytesHeld();
  fBytesQueued += bPacket->queuedBytes();
  if (bPacket->holdsView()) {
    if (fViewPacket != nullptr && fViewPacket != bPacket) fViewPacket->keepData();
    fViewPacket = bPacket;
  }
  // Past the bound the oldest goes: the receiver fell behind, and what
  // waits longest is what is too late. Its successor follows at once.
  Boolean refused = False;
  while (fNumQueued > kMaxQueuedPackets || fBytesQueued > kMaxQueuedBytes) {
    BufferedPacket* oldest = unlinkHead();
    ++fDroppedAtBound;
    fLossPending = True;
    if (fHeadPacket != nullptr) fNextExpectedSeqNo = fHeadPacket->rtpSeqNo();
    if (oldest == bPacket) {
      refused = True;  // the caller frees it
    } else {
      freePacket(oldest);
    }
  }
  return refused ? False : True;
}

BufferedPacket* ReorderingPacketBuffer::unlinkHead() {
  BufferedPacket* packet = fHeadPacket;
  fHeadPacket = packet->nextPacket();
  if (fHeadPacket == nullptr) fTailPacket = nullptr;
  --fNumQueued;
  fBytesQueued -= packet->queuedBytes();
  if (packet == fViewPacket) fViewPacket = nullptr;
  packet->nextPacket() = nullptr;
  return packet;
}

int64_t ReorderingPacketBuffer::headWaitLeftUs(int64_t nowUs) const {
  if (fHeadPacket == nullptr) return -1;
  int64_t left = fHeadPacket->timeReceivedUs() + fThresholdTime - nowUs;
  return left < 0 ? 0 : left;
}

BufferedPacket* ReorderingPacketBuffer::getNextCompletedPacket(Boolean& packetLossPreceded, int64_t nowUs) {
  packetLossPreceded = False;
  if (fHeadPacket == nullptr) return nullptr;
  if (fHeadPacket->rtpSeqNo() == fNextExpectedSeqNo) {
    // What came before the first packet is unknown: a frame it continues
    // must not be handed over cut.
    packetLossPreceded = fHeadPacket->isFirstPacket() || fLossPending;
    fLossPending = False;
    return fHeadPacket;
  }
  Boolean waitedEnough = nowUs - fHeadPacket->timeReceivedUs() > static_cast<int64_t>(fThresholdTime);
  // A full queue waits no longer: the next packet would push one out.
  Boolean full = fNumQueued >= kMaxQueuedPackets || fBytesQueued >= kMaxQueuedBytes;
  if (waitedEnough || full) {
    // Give up on the missing ones and go on from the oldest we have.
    fNextExpectedSeqNo = fHeadPacket->rtpSeqNo();
    packetLossPreceded = True;
    fLossPending = False;
    return fHeadPacket;
  }
  return nullptr;
}

void ReorderingPacketBuffer::releaseUsedPacket(BufferedPacket* packet) {
  ++fNextExpectedSeqNo;
  if (packet == fHeadPacket) {
    unlinkHead();
  } else {
    packet->nextPacket() = nullptr;
  }
  freePacket(packet);
}

void ReorderingPacketBuffer::keepQueuedData() {
  if (fViewPacket == nullptr) return;
  fViewPacket->keepData();
  fViewPacket = nullptr;
}

void ReorderingPacketBuffer::freePacket(BufferedPacket* packet) {
  if (packet == fSavedPacket) {
    fSavedPacketFree = True;
    packet->reset();
  } else {
    delete packet;
  }
}
