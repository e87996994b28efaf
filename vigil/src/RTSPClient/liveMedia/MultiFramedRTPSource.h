// MultiFramedRTPSource: base of the RTP sources whose packets carry whole
// frames, several frames, or pieces of a frame. It reads packets, checks
// their RTP header (RFC 3550 5.1), puts them back in sequence order and
// assembles the frames its consumer asks for; payload formats override the
// special-header and enclosed-frame steps.
//
// Besides plain RTP reception it copies each packet's header extension
// into a caller's buffer and calls the caller back before the frames that the
// packet completes are delivered, reports padding, and takes a packet buffer
// size. A frame whose start was lost is dropped whole; queued packets and
// their bytes are bounded: past the bound the oldest is dropped, as too late.
// Each turn of the loop hands over every frame the queue completes, so a
// queue that a slow consumer let grow drains as fast as packets come.
//
// A readable datagram socket is drained in batches (one receive takes all
// that is queued, up to a batch), each packet then handled as if read alone;
// a wake-up takes at most kMaxBatchesPerWakeUp batches, so a flooded socket
// cannot starve the loop's other sockets and tasks. Video formats whose
// marker bit ends a frame hold the read for kFrameHoldUs when the socket runs
// dry mid-frame: the rest of a frame's packets are on their way, and waking
// for every few of them costs far more than the short sleep. The hold takes
// the place of one of the wake-up's batches, so the bound above stands.
// Interleaved packets are likewise taken where they lie in the RTSP
// connection's read buffer.
//
// Threads: the stream thread only. Callback buffers belong to the caller.
#pragma once

#include <vector>

#include "RTSPClient/liveMedia/RTPSource.h"
#include "base/UdpSocket_linux.h"

class BufferedPacket;
class BufferedPacketFactory;
class ReorderingPacketBuffer;

class MultiFramedRTPSource : public RTPSource {
 public:
  void setPacketReorderingThresholdTime(unsigned uSeconds) override;

  void setRTPExtCallbackFunction(RTPExtCallbackFunc cb, void* ud, void* buf, int buf_len) override;
  void setRTPPaddingCallbackFunction(RTPPaddingCallbackFunc fn, void* ud) override;
  void setBufferedPacketSize(unsigned long bufferSize) override;

  // For tests and statistics.
  unsigned packetsDropped() const { return fPacketsDropped; }
  unsigned framesDroppedForLoss() const { return fFramesDroppedForLoss; }
  unsigned frameHolds() const { return fFrameHolds; }
  int currentRTPExtBufLen() const { return m_dwCurrRTPExtBufLen; }
  ReorderingPacketBuffer& reorderingBuffer() const { return *fReorderingBuffer; }

  // Batch bounds: datagrams per receive (fewer when each needs much room, so
  // a batch takes at most kBatchBytes) and receives per wake-up.
  static constexpr unsigned kMaxBatch = 16;
  static constexpr unsigned kBatchBytes = 256u << 10;
  static constexpr unsigned kMaxBatchesPerWakeUp = 8;
  static constexpr unsigned kFrameHoldUs = 100;
  // Frames handed over in one turn of the loop: each takes a packet at
  // least, so the queue drains at least as fast as a turn reads.
  static constexpr unsigned kMaxFramesPerTurn = kMaxBatch * kMaxBatchesPerWakeUp;
  // Datagrams per receive once reading has begun (0 before).
  unsigned batchSize() const { return static_cast<unsigned>(fBatch.size()); }

 protected:
  MultiFramedRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                       unsigned rtpTimestampFrequency, BufferedPacketFactory* packetFactory = nullptr);
  ~MultiFramedRTPSource() override;

  // The payload header in front of the data of a packet's first use: its
  // size, and whether the packet begins / completes a frame. False drops
  // the packet as malformed.
  virtual Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize);
  virtual Boolean packetIsUsableInJitterCalculation(unsigned char* packet, unsigned packetSize);

  Boolean fCurrentPacketBeginsFrame;
  Boolean fCurrentPacketCompletesFrame;
  // Set by formats whose marker bit is on the last packet of each frame.
  Boolean fHoldForFrameEnd;

  // The extension copy step: called for every packet that carries an
  // extension header (pBuf null: an extension that ran past the packet).
  void setRTPExtBuf(unsigned extHdr, unsigned char* pBuf, int len);
  // Calls the extension callback for the packet just read, then delivers.
  void doGetNextFrame1(int hasExtension);

 private:
  void doGetNextFrame() override;
  void doStopGettingFrames() override;
  void reset();
  void doGetNextFrame1();
  // Hands over the frames the queue completes; nowUs < 0: the clock is read
  // when needed.
  void deliverFrames(int64_t nowUs);
  void networkReadHandler1();
  // Takes what is queued on the datagram socket, batch by batch.
  void readDatagrams();
  void prepareBatch();
  // Handles one received packet (length bytes at data; the bytes need to
  // live only during the call).
  // borrowed: the packet takes the bytes without a copy (a datagram of the
  // batch buffer, an interleaved packet in the connection's read buffer);
  // they are copied before any callback of the consumer runs while the
  // packet is still queued, and when it stays queued past the call.
  void processPacket(unsigned char const* data, unsigned length, bool borrowed = false);
  static void networkReadHandler(void* source, int mask);
  static void deliverTask(void* source);
  static void recheckTask(void* source);

  Boolean fAreDoingNetworkReads;
  Boolean fNeedDelivery;
  Boolean fPacketLossInFragmentedFrame;
  unsigned char* fSavedTo;
  unsigned fSavedMaxSize;
  ReorderingPacketBuffer* fReorderingBuffer;
  Boolean fNeedRTPExtCallback;
  RTPExtCallbackFunc m_fnRTPExtCallback;
  void* m_dwRTPExtUserData;
  void* m_dwRTPExtBuf;
  int m_dwRTPExtBufLen;
  int m_dwCurrRTPExtBufLen;
  RTPPaddingCallbackFunc m_fnRTPPaddingCallback;
  void* m_dwRTPPaddingUserData;

  Boolean fCurPacketExtCopied;             // the packet being read had its extension copied
  std::vector<unsigned char> fBatchBytes;  // the batch's datagram buffers
  std::vector<NetDatagram> fBatch;         // empty until the first read
  bool* fGoneFlag;                         // set while a batch is handled; the destructor raises it
  TaskToken fRecheckTask;
  unsigned fPacketsDropped;
  unsigned fFramesDroppedForLoss;
  unsigned fFrameHolds;
};

// One received packet and the part of it not yet handed to the consumer.
class BufferedPacket {
 public:
  BufferedPacket();
  explicit BufferedPacket(unsigned size);
  virtual ~BufferedPacket();
  BufferedPacket(const BufferedPacket&) = delete;
  BufferedPacket& operator=(const BufferedPacket&) = delete;

  static constexpr unsigned kDefaultSize = 10000;

  // The most bytes a read into this packet takes.
  unsigned packetSize() const { return fPacketSize; }
  Boolean hasUsableData() const { return fTail > fHead; }
  unsigned useCount() const { return fUseCount; }

  void setData(unsigned char const* data, unsigned size);
  // Takes the bytes where they lie, without a copy; keepData must copy them
  // before that memory is used again.
  void setView(unsigned char* data, unsigned size);
  // Copies viewed bytes into the packet's own buffer.
  void keepData();
  void assignMiscParams(uint16_t rtpSeqNo, uint32_t rtpTimestamp, TimeVal presentationTime,
                        Boolean hasBeenSyncedUsingRTCP, Boolean rtpMarkerBit, int64_t timeReceivedUs);
  void skip(unsigned numBytes);
  void removePadding(unsigned numBytes);
  // Replaces the first oldBytes of the remaining data by n new bytes (a
  // payload format that rebuilds headers in front of its data).
  void replaceHead(unsigned oldBytes, unsigned char const* newBytes, unsigned n);
  // Adds n bytes after the remaining data.
  void appendData(unsigned char const* bytes, unsigned n);

  // Copies the next enclosed frame (at most toSize bytes) to to.
  void use(unsigned char* to, unsigned toSize, unsigned& bytesUsed, unsigned& bytesTruncated, uint16_t& rtpSeqNo,
           uint32_t& rtpTimestamp, TimeVal& presentationTime, Boolean& hasBeenSyncedUsingRTCP, Boolean& rtpMarkerBit);

  BufferedPacket*& nextPacket() { return fNextPacket; }
  uint16_t rtpSeqNo() const { return fRTPSeqNo; }
  uint32_t rtpTimestamp() const { return fRTPTimestamp; }
  int64_t timeReceivedUs() const { return fTimeReceivedUs; }
  unsigned char* data() { return (fView != nullptr ? fView : fBuf.data()) + fHead; }
  unsigned dataSize() const { return fTail - fHead; }
  // Bytes held (for the reordering buffer's bound).
  unsigned bytesHeld() const { return fView != nullptr ? fViewSize : static_cast<unsigned>(fBuf.size()); }
  Boolean holdsView() const { return fView != nullptr; }
  // What the reordering buffer counted for this packet when it took it (a
  // payload format may change the size meanwhile).
  unsigned& queuedBytes() { return fQueuedBytes; }
  Boolean rtpMarkerBit() const { return fRTPMarkerBit; }
  Boolean& isFirstPacket() { return fIsFirstPacket; }

  virtual void reset();

 protected:
  // The size of the next frame at framePtr (advancing framePtr past any
  // per-frame header); dataSize bytes remain.
  virtual unsigned nextEnclosedFrameSize(unsigned char*& framePtr, unsigned dataSize);
  virtual void getNextEnclosedFrameParameters(unsigned char*& framePtr, unsigned dataSize, unsigned& frameSize,
                                              unsigned& frameDurationInMicroseconds);

 private:
  unsigned fPacketSize;
  std::vector<unsigned char> fBuf;
  unsigned char* fView;  // the bytes, when not in fBuf
  unsigned fViewSize;
  unsigned fHead;
  unsigned fTail;
  unsigned fUseCount;
  BufferedPacket* fNextPacket;
  uint16_t fRTPSeqNo;
  uint32_t fRTPTimestamp;
  TimeVal fPresentationTime;
  Boolean fHasBeenSyncedUsingRTCP;
  Boolean fRTPMarkerBit;
  Boolean fIsFirstPacket;
  int64_t fTimeReceivedUs;
  unsigned fQueuedBytes;
};

class BufferedPacketFactory {
 public:
  BufferedPacketFactory();
  virtual ~BufferedPacketFactory();
  virtual BufferedPacket* createNewPacket(MultiFramedRTPSource* ourSource);
  // Sizes below BufferedPacket::kDefaultSize are raised to it.
  virtual void setPreferredBufferSize(unsigned long pSize);

  unsigned long preferredBufSize;
};

// Packets of the default size whatever size is asked for: the payload
// formats whose packets keep 10000 bytes.
class DefaultSizePacketFactory : public BufferedPacketFactory {
 public:
  BufferedPacket* createNewPacket(MultiFramedRTPSource*) override { return new BufferedPacket(); }
};

class ReorderingPacketBuffer {
 public:
  // A queue this full stops waiting for a missing packet; a packet stored
  // beyond it pushes the oldest out (dropped, too late), so a receiver that
  // fell behind keeps this bound. The packets stay well within half the
  // sequence space, where their order is defined.
  static constexpr unsigned kMaxQueuedPackets = 1024;
  static constexpr unsigned kMaxQueuedBytes = 8u << 20;

  explicit ReorderingPacketBuffer(BufferedPacketFactory* packetFactory);  // takes ownership
  ~ReorderingPacketBuffer();
  ReorderingPacketBuffer(const ReorderingPacketBuffer&) = delete;
  ReorderingPacketBuffer& operator=(const ReorderingPacketBuffer&) = delete;

  void reset();
  BufferedPacket* getFreePacket(MultiFramedRTPSource* ourSource);
  // False when the packet is refused (late, duplicate, or the oldest at the
  // bound); the caller frees it. Amortised constant time for a packet in
  // sequence.
  Boolean storePacket(BufferedPacket* bPacket);
  // nowUs is consulted only when the head is not the expected packet.
  BufferedPacket* getNextCompletedPacket(Boolean& packetLossPreceded, int64_t nowUs);
  void releaseUsedPacket(BufferedPacket* packet);
  void freePacket(BufferedPacket* packet);
  // Every queued packet copies bytes it only views (before their memory is
  // read into again). Only the packet stored last can still view them.
  void keepQueuedData();
  Boolean isEmpty() const { return fHeadPacket == nullptr; }
  // The head is the expected packet: getNextCompletedPacket returns it
  // without looking at the time.
  Boolean headIsNext() const { return fHeadPacket != nullptr && fHeadPacket->rtpSeqNo() == fNextExpectedSeqNo; }
  void setThresholdTime(unsigned uSeconds) { fThresholdTime = uSeconds; }
  unsigned thresholdTime() const { return fThresholdTime; }
  BufferedPacketFactory* factory() const { return fPacketFactory; }
  unsigned numQueued() const { return fNumQueued; }
  // Microseconds until the head packet's wait runs out (0 when due, -1 when empty).
  int64_t headWaitLeftUs(int64_t nowUs) const;
  // Packets pushed out at the bound since the buffer was made.
  unsigned numDroppedAtBound() const { return fDroppedAtBound; }

 private:
  BufferedPacketFactory* fPacketFactory;
  unsigned fThresholdTime;
  Boolean fHaveSeenFirstPacket;
  uint16_t fNextExpectedSeqNo;
  BufferedPacket* fHeadPacket;
  BufferedPacket* fTailPacket;
  BufferedPacket* fSavedPacket;
  Boolean fSavedPacketFree;
  unsigned fNumQueued;
  unsigned fBytesQueued;
  BufferedPacket* fViewPacket;  // the queued packet that still views borrowed bytes
  Boolean fLossPending;         // packets were pushed out before the head
  unsigned fDroppedAtBound;

  BufferedPacket* unlinkHead();
};
