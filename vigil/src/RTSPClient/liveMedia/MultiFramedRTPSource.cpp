#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/utils_text.h"

namespace {
uint32_t Get32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// An RTP datagram without the marker bit: more of its frame is to come.
bool EndsMidFrame(const NetDatagram& d) { return d.length >= 12 && (d.buf[1] & 0x80) == 0; }
}  // namespace

MultiFramedRTPSource::MultiFramedRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                           unsigned rtpTimestampFrequency, BufferedPacketFactory* packetFactory)
    : RTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency),
      fCurrentPacketBeginsFrame(True),
      fCurrentPacketCompletesFrame(True),
      fHoldForFrameEnd(False),
      fAreDoingNetworkReads(False),
      fNeedDelivery(False),
      fPacketLossInFragmentedFrame(False),
      fSavedTo(nullptr),
      fSavedMaxSize(0),
      fReorderingBuffer(new ReorderingPacketBuffer(packetFactory)),
      fNeedRTPExtCallback(False),
      m_fnRTPExtCallback(nullptr),
      m_dwRTPExtUserData(nullptr),
      m_dwRTPExtBuf(nullptr),
      m_dwRTPExtBufLen(0),
      m_dwCurrRTPExtBufLen(0),
      m_fnRTPPaddingCallback(nullptr),
      m_dwRTPPaddingUserData(nullptr),
      fCurPacketExtCopied(False),
      fGoneFlag(nullptr),
      fRecheckTask(nullptr),
      fPacketsDropped(0),
      fFramesDroppedForLoss(0),
      fFrameHolds(0) {
  reset();
  // Key frames arrive as bursts of packets; give the socket room for them.
  if (RTPgs != nullptr && RTPgs->socketNum() >= 0) increaseReceiveBufferTo(env, RTPgs->socketNum(), 51200);
}

MultiFramedRTPSource::~MultiFramedRTPSource() {
  if (fGoneFlag != nullptr) *fGoneFlag = true;
  fRTPInterface.stopNetworkReading();
  envir().taskScheduler().unscheduleDelayedTask(fRecheckTask);
  delete fReorderingBuffer;
}

void MultiFramedRTPSource::reset() {
  fCurrentPacketBeginsFrame = True;
  fCurrentPacketCompletesFrame = True;
  fAreDoingNetworkReads = False;
  fNeedDelivery = False;
  fPacketLossInFragmentedFrame = False;
  fNeedRTPExtCallback = False;
  m_fnRTPExtCallback = nullptr;
  m_dwRTPExtUserData = nullptr;
  m_dwRTPExtBuf = nullptr;
  m_dwRTPExtBufLen = 0;
  m_fnRTPPaddingCallback = nullptr;
  m_dwRTPPaddingUserData = nullptr;
}

void MultiFramedRTPSource::setPacketReorderingThresholdTime(unsigned uSeconds) {
  fReorderingBuffer->setThresholdTime(uSeconds);
}

void MultiFramedRTPSource::setRTPExtCallbackFunction(RTPExtCallbackFunc cb, void* ud, void* buf, int buf_len) {
  m_fnRTPExtCallback = cb;
  m_dwRTPExtUserData = ud;
  m_dwRTPExtBuf = buf;
  m_dwRTPExtBufLen = buf_len;
  if (RtspChatter()) {
    fprintf(stderr, "[Camera#%02d] m_dwRTPExtBufLen(%d), buf_len(%d)\n",
            static_cast<int>(reinterpret_cast<intptr_t>(ud)), buf_len, buf_len);
  }
  if (cb != nullptr) fNeedRTPExtCallback = True;
}

void MultiFramedRTPSource::setRTPPaddingCallbackFunction(RTPPaddingCallbackFunc fn, void* ud) {
  if (RtspChatter()) fprintf(stdout, "MultiFramedRTPSource::setRTPPaddingCallbackFunction\n");
  m_fnRTPPaddingCallback = fn;
  m_dwRTPPaddingUserData = ud;
}

void MultiFramedRTPSource::setBufferedPacketSize(unsigned long bufferSize) {
  if (fReorderingBuffer == nullptr) return;
  if (RtspChatter()) fprintf(stderr, "## do MultiFramedRTPSource::setBufferedPacketSize\n");
  fReorderingBuffer->factory()->setPreferredBufferSize(bufferSize);
  // The batch buffers follow the packet size at the next read.
  fBatch.clear();
}

Boolean MultiFramedRTPSource::processSpecialHeader(BufferedPacket*, unsigned& resultSpecialHeaderSize) {
  resultSpecialHeaderSize = 0;
  return True;
}

Boolean MultiFramedRTPSource::packetIsUsableInJitterCalculation(unsigned char*, unsigned) { return True; }

void MultiFramedRTPSource::setRTPExtBuf(unsigned extHdr, unsigned char* pBuf, int len) {
  if (m_fnRTPExtCallback == nullptr) return;
  if (pBuf == nullptr) {
    m_dwCurrRTPExtBufLen = 0;
    return;
  }
  if (m_dwRTPExtBuf == nullptr || m_dwRTPExtBufLen < len + 4) return;
  fCurPacketExtCopied = True;
  unsigned char* out = static_cast<unsigned char*>(m_dwRTPExtBuf);
  out[0] = static_cast<unsigned char>(extHdr >> 24);
  out[1] = static_cast<unsigned char>(extHdr >> 16);
  out[2] = static_cast<unsigned char>(extHdr >> 8);
  out[3] = static_cast<unsigned char>(extHdr);
  if (len > 0) memcpy(out + 4, pBuf, static_cast<size_t>(len));
  m_dwCurrRTPExtBufLen = len + 4;
}

void MultiFramedRTPSource::doGetNextFrame() {
  if (!fAreDoingNetworkReads) {
    fAreDoingNetworkReads = True;
    fRTPInterface.startNetworkReading(networkReadHandler);
  }
  fSavedTo = fTo;
  fSavedMaxSize = fMaxSize;
  fFrameSize = 0;
  fNeedDelivery = True;
  doGetNextFrame1();
}

void MultiFramedRTPSource::doStopGettingFrames() {
  envir().taskScheduler().unscheduleDelayedTask(nextTask());
  envir().taskScheduler().unscheduleDelayedTask(fRecheckTask);
  fRTPInterface.stopNetworkReading();
  fReorderingBuffer->reset();
  reset();
}

void MultiFramedRTPSource::networkReadHandler(void* source, int) {
  static_cast<MultiFramedRTPSource*>(source)->networkReadHandler1();
}

void MultiFramedRTPSource::networkReadHandler1() {
  if (!fRTPInterface.isStreamMode()) {
    readDatagrams();
    return;
  }
  unsigned char const* data = nullptr;
  unsigned size = 0;
  if (!fRTPInterface.takeStreamPacket(data, size) || size == 0) return;
  // The packet is taken where it lies in the connection's read buffer, as a
  // datagram is in the batch buffer. A callback of the packet may read from
  // the connection again and so reach here once more: each call has its own
  // flag, and a closing reaches the outer ones too.
  bool* outer = fGoneFlag;
  bool gone = false;
  fGoneFlag = &gone;
  processPacket(data, size, true);
  if (gone) {
    if (outer != nullptr) *outer = true;
    return;
  }
  fGoneFlag = outer;
}

void MultiFramedRTPSource::prepareBatch() {
  // Each buffer takes a whole packet, as a read of one would; no datagram
  // is larger than 64 KiB.
  BufferedPacket* probe = fReorderingBuffer->getFreePacket(this);
  unsigned slot = probe->packetSize();
  fReorderingBuffer->freePacket(probe);
  if (slot > (64u << 10)) slot = 64u << 10;
  if (slot == 0) slot = 1;
  unsigned slots = kBatchBytes / slot;
  if (slots > kMaxBatch) slots = kMaxBatch;
  if (slots == 0) slots = 1;
  fBatchBytes.resize(static_cast<size_t>(slots) * slot);
  fBatch.resize(slots);
  for (unsigned i = 0; i < slots; ++i) {
    fBatch[i] = NetDatagram{fBatchBytes.data() + static_cast<size_t>(i) * slot, slot, 0, 0, 0};
  }
}

void MultiFramedRTPSource::readDatagrams() {
  Groupsock* gs = fRTPInterface.gs();
  if (gs == nullptr) return;
  if (fBatch.empty()) prepareBatch();
  // Handling a packet runs the consumer's callbacks, which may stop the
  // reading or even close this source.
  bool gone = false;
  fGoneFlag = &gone;
  for (unsigned turn = 0; turn < kMaxBatchesPerWakeUp; ++turn) {
    unsigned kept = 0;
    int taken = gs->readQueued(fBatch.data(), static_cast<unsigned>(fBatch.size()), kept);
    for (unsigned i = 0; i < kept; ++i) {
      // An empty datagram is an empty read, as it always was.
      if (fBatch[i].length > 0) processPacket(fBatch[i].buf, fBatch[i].length, true);
      if (gone) return;
      if (!fAreDoingNetworkReads || !fRTPInterface.isReading()) {
        // The rest of the batch is dropped with the reading, as the
        // reordering buffer's packets are.
        fGoneFlag = nullptr;
        return;
      }
    }
    if (taken < static_cast<int>(fBatch.size())) {
      if (!fHoldForFrameEnd || kept == 0 || turn + 1 == kMaxBatchesPerWakeUp || !EndsMidFrame(fBatch[kept - 1])) break;
      ++fFrameHolds;
      SleepUs(kFrameHoldUs);
    }
  }
  fGoneFlag = nullptr;
}

void MultiFramedRTPSource::processPacket(unsigned char const* data, unsigned length, bool borrowed) {
  BufferedPacket* bPacket = fReorderingBuffer->getFreePacket(this);
  // As a read into the packet would, a longer one is cut to the packet size.
  unsigned bytesRead = length < bPacket->packetSize() ? length : bPacket->packetSize();
  Boolean hasExtension = False;
  fCurPacketExtCopied = False;
  do {
    if (borrowed) {
      // Most packets are used up before the next read: those left queued
      // copy their bytes below.
      bPacket->setView(const_cast<unsigned char*>(data), bytesRead);
    } else {
      bPacket->setData(data, bytesRead);
    }
    unsigned char* p = bPacket->data();
    unsigned size = bPacket->dataSize();
    if (size < 12) break;
    uint32_t rtpHdr = Get32(p);
    if ((rtpHdr & 0xC0000000u) != 0x80000000u) break;
    Boolean markerBit = (rtpHdr & 0x00800000u) ? True : False;
    unsigned char payloadType = static_cast<unsigned char>((rtpHdr >> 16) & 0x7F);
    uint16_t seqNo = static_cast<uint16_t>(rtpHdr & 0xFFFF);
    uint32_t rtpTimestamp = Get32(p + 4);
    uint32_t rtpSSRC = Get32(p + 8);
    unsigned cc = (rtpHdr >> 24) & 0x0F;
    if (size < 12 + 4 * cc) break;
    bPacket->skip(12 + 4 * cc);

    if (rtpHdr & 0x10000000u) {
      if (bPacket->dataSize() < 4) break;
      unsigned extHdr = Get32(bPacket->data());
      unsigned remExtSize = 4 * (extHdr & 0xFFFF);
      if (bPacket->dataSize() - 4 < remExtSize) {
        setRTPExtBuf(extHdr, nullptr, 0);
        break;
      }
      setRTPExtBuf(extHdr, bPacket->data() + 4, static_cast<int>(remExtSize));
      hasExtension = True;
      bPacket->skip(4 + remExtSize);
    }

    if (rtpHdr & 0x20000000u) {
      unsigned left = bPacket->dataSize();
      if (left == 0) break;
      unsigned numPaddingBytes = bPacket->data()[left - 1];
      // The count includes its own byte, so 0 is as malformed as too many.
      if (numPaddingBytes == 0 || numPaddingBytes > left) break;
      if (m_fnRTPPaddingCallback != nullptr) {
        if (borrowed) bPacket->keepData();  // no callback runs over borrowed bytes
        m_fnRTPPaddingCallback(bPacket->data() + left - numPaddingBytes, static_cast<int>(numPaddingBytes) - 1,
                               m_dwRTPPaddingUserData);
      }
      bPacket->removePadding(numPaddingBytes);
    }

    if (payloadType != rtpPayloadFormat()) break;

    fLastReceivedSSRC = rtpSSRC;
    int64_t nowUs = TaskScheduler::nowMicroseconds();
    TimeVal presentationTime;
    Boolean hasBeenSyncedUsingRTCP = False;
    Boolean usableInJitter = packetIsUsableInJitterCalculation(bPacket->data(), bPacket->dataSize());
    receptionStatsDB().noteIncomingPacket(rtpSSRC, seqNo, rtpTimestamp, timestampFrequency(), usableInJitter, nowUs,
                                          TaskScheduler::wallTime, presentationTime, hasBeenSyncedUsingRTCP, bytesRead);
    bPacket->assignMiscParams(seqNo, rtpTimestamp, presentationTime, hasBeenSyncedUsingRTCP, markerBit, nowUs);
    if (!fReorderingBuffer->storePacket(bPacket)) {
      ++fPacketsDropped;
      fReorderingBuffer->freePacket(bPacket);
    }
    // Delivery may close this source: the batch's flag tells.
    bool* gone = fGoneFlag;
    if (hasExtension) {
      if (borrowed) fReorderingBuffer->keepQueuedData();
      doGetNextFrame1(1);
    } else {
      deliverFrames(nowUs);
    }
    if (borrowed && (gone == nullptr || !*gone)) fReorderingBuffer->keepQueuedData();
    return;
  } while (0);
  ++fPacketsDropped;
  fReorderingBuffer->freePacket(bPacket);
}

void MultiFramedRTPSource::doGetNextFrame1(int) {
  // An extension too large for the caller's buffer was not copied; the
  // buffer still holds an earlier packet's, which must not pass for this one.
  if (fNeedRTPExtCallback && fCurPacketExtCopied && m_dwRTPExtBuf != nullptr && m_dwCurrRTPExtBufLen > 0 &&
      m_fnRTPExtCallback != nullptr) {
    m_fnRTPExtCallback(static_cast<unsigned char*>(m_dwRTPExtBuf), m_dwCurrRTPExtBufLen, m_dwRTPExtUserData);
  }
  doGetNextFrame1();
}

void MultiFramedRTPSource::doGetNextFrame1() { deliverFrames(-1); }

void MultiFramedRTPSource::deliverFrames(int64_t nowUs) {
  // The clock matters only while a gap holds the queue up; in order, packets
  // pass without it.
  auto now = [&nowUs] {
    if (nowUs < 0) nowUs = TaskScheduler::nowMicroseconds();
    return nowUs;
  };
  while (fNeedDelivery) {
    Boolean packetLossPrecededThis = False;
    BufferedPacket* nextPacket =
        fReorderingBuffer->getNextCompletedPacket(packetLossPrecededThis, fReorderingBuffer->headIsNext() ? 0 : now());
    if (nextPacket == nullptr) {
      // A gap holds the queue up; look again once its wait runs out, even
      // if nothing more arrives.
      int64_t left = fReorderingBuffer->isEmpty() ? -1 : fReorderingBuffer->headWaitLeftUs(now());
      if (left >= 0) {
        envir().taskScheduler().rescheduleDelayedTask(fRecheckTask, left + 1000, recheckTask, this);
      }
      break;
    }
    if (nextPacket->useCount() == 0) {
      unsigned specialHeaderSize = 0;
      if (!processSpecialHeader(nextPacket, specialHeaderSize) || specialHeaderSize > nextPacket->dataSize()) {
        ++fPacketsDropped;
        fReorderingBuffer->releaseUsedPacket(nextPacket);
        continue;
      }
      nextPacket->skip(specialHeaderSize);
    }

    if (fCurrentPacketBeginsFrame) {
      if (packetLossPrecededThis || fPacketLossInFragmentedFrame) {
        // The frame in progress lost its end: start over.
        if (fFrameSize > 0) ++fFramesDroppedForLoss;
        fTo = fSavedTo;
        fMaxSize = fSavedMaxSize;
        fFrameSize = 0;
        fNumTruncatedBytes = 0;
      }
      fPacketLossInFragmentedFrame = False;
    } else if (packetLossPrecededThis) {
      fPacketLossInFragmentedFrame = True;
    }
    if (fPacketLossInFragmentedFrame) {
      // A piece of a frame whose beginning is lost: drop it.
      fReorderingBuffer->releaseUsedPacket(nextPacket);
      continue;
    }

    unsigned frameSize = 0;
    unsigned truncated = 0;
    nextPacket->use(fTo, fMaxSize, frameSize, truncated, fCurPacketRTPSeqNum, fCurPacketRTPTimestamp, fPresentationTime,
                    fCurPacketHasBeenSynchronizedUsingRTCP, fCurPacketMarkerBit);
    fFrameSize += frameSize;
    fNumTruncatedBytes += truncated;
    if (!nextPacket->hasUsableData()) fReorderingBuffer->releaseUsedPacket(nextPacket);

    if (fCurrentPacketCompletesFrame && fFrameSize > 0) {
      if (fNumTruncatedBytes > 0) {
        std::string label = envir().userDataText();
        envir() << "[" << label.c_str() << "] "
                << "MultiFramedRTPSource::doGetNextFrame1(): The total received frame size exceeds the client's "
                   "buffer size ("
                << fSavedMaxSize << ").  " << fNumTruncatedBytes << " bytes of trailing data will be dropped!\n";
      }
      fNeedDelivery = False;
      // The consumer is called only with nothing queued, so no packet holds
      // borrowed bytes while it runs.
      if (fReorderingBuffer->isEmpty()) {
        afterGetting(this);
        nowUs = -1;  // the consumer's turn took its time
      } else {
        // More packets wait: deliver from the loop, so a consumer that asks
        // again at once does not recurse through the whole queue.
        nextTask() = envir().taskScheduler().scheduleDelayedTask(0, deliverTask, this);
      }
    } else if (fCurrentPacketCompletesFrame) {
      // An empty frame: nothing to hand over, wait for the next one.
      fTo = fSavedTo;
      fMaxSize = fSavedMaxSize;
      fFrameSize = 0;
    } else {
      fTo += frameSize;
      fMaxSize -= frameSize;
    }
  }
}

void MultiFramedRTPSource::deliverTask(void* source) {
  MultiFramedRTPSource* self = static_cast<MultiFramedRTPSource*>(source);
  self->nextTask() = nullptr;
  // One frame a turn would let a turn's reads outgrow the queue's drain:
  // while the consumer asks again at once and the next frame is ready, it
  // is handed over here, without recursion. The consumer may close us.
  bool* outer = self->fGoneFlag;
  bool gone = false;
  self->fGoneFlag = &gone;
  for (unsigned n = 1;; ++n) {
    afterGetting(self);
    if (gone) {
      if (outer != nullptr) *outer = true;
      return;
    }
    if (self->nextTask() == nullptr || n >= kMaxFramesPerTurn) break;
    self->envir().taskScheduler().unscheduleDelayedTask(self->nextTask());
  }
  self->fGoneFlag = outer;
}

void MultiFramedRTPSource::recheckTask(void* source) {
  MultiFramedRTPSource* self = static_cast<MultiFramedRTPSource*>(source);
  self->fRecheckTask = nullptr;
  if (self->fNeedDelivery) self->doGetNextFrame1();
}
