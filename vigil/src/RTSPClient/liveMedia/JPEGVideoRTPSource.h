// JPEGVideoRTPSource: JPEG video over RTP (RFC 2435). Each delivered frame
// is a complete JPEG file: the headers the payload leaves out (quantization
// tables from Q or from the packet, the standard Huffman tables, frame and
// scan headers, the restart interval) are rebuilt in front of the scan data
// and an end marker is added when missing. Types 0 and 1 (and 64, 65 with
// restart markers) are understood; other types are dropped. A zero width or
// height in the header is taken from the SDP's x-dimensions.
//
// Threads: the stream thread only.
#pragma once

#include <map>
#include <vector>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

class JPEGVideoRTPSource : public MultiFramedRTPSource {
 public:
  static JPEGVideoRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat = 26,
                                       unsigned rtpTimestampFrequency = 90000, unsigned defaultWidth = 0,
                                       unsigned defaultHeight = 0);
  char const* MIMEtype() const override { return "video/JPEG"; }

  // The JPEG headers for one frame (exposed for tests): tables holds 64
  // bytes per table (128 with 16-bit precision), precision bit i for table i.
  static std::vector<unsigned char> makeHeaders(unsigned type, unsigned width, unsigned height,
                                                unsigned char const* tables, unsigned tablesLength, unsigned precision,
                                                unsigned restartInterval);
  // The two tables (luminance, chrominance; zigzag order) for Q 1..99.
  static void makeDefaultQTables(unsigned q, unsigned char* tables128);

 protected:
  JPEGVideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                     unsigned rtpTimestampFrequency, unsigned defaultWidth, unsigned defaultHeight);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  struct QTables {
    std::vector<unsigned char> bytes;
    unsigned precision;
  };
  unsigned fDefaultWidth;
  unsigned fDefaultHeight;
  std::map<unsigned, QTables> fQTables;  // tables last sent for a Q of 128..255
};
