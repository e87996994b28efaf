// SimpleRTPSource: RTP payloads that are frames as they come (G.711, G.726,
// L16, metadata, transport-stream packets ...), after an optional fixed
// header of offset bytes. With doNormalMBitRule a frame ends at a packet
// with the marker bit; without it every packet is a whole frame.
//
// BasicUDPSource: plain UDP datagrams (no RTP header), one frame each.
//
// Threads: the stream thread only.
#pragma once

#include <string>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

class SimpleRTPSource : public MultiFramedRTPSource {
 public:
  static SimpleRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                    unsigned rtpTimestampFrequency, char const* mimeTypeString, unsigned offset = 0,
                                    Boolean doNormalMBitRule = True);
  char const* MIMEtype() const override { return fMIMEtypeString.c_str(); }

 protected:
  SimpleRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                  unsigned rtpTimestampFrequency, char const* mimeTypeString, unsigned offset,
                  Boolean doNormalMBitRule);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  std::string fMIMEtypeString;
  unsigned fOffset;
  Boolean fUseMBitForFrameEnd;
};

class BasicUDPSource : public FramedSource {
 public:
  static BasicUDPSource* createNew(UsageEnvironment& env, Groupsock* inputGS);
  Groupsock* gs() const { return fInputGS; }

 protected:
  BasicUDPSource(UsageEnvironment& env, Groupsock* inputGS);
  ~BasicUDPSource() override;

 private:
  void doGetNextFrame() override;
  void doStopGettingFrames() override;
  static void incomingPacketHandler(void* source, int mask);
  void incomingPacketHandler1();

  Groupsock* fInputGS;
  Boolean fHaveStartedReading;
};
