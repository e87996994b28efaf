// Pieces shared by the payload formats whose packets hold several frames of
// sizes that a payload header lists (AMR, MPEG-4 generic): a bit reader for
// such headers and a packet that hands out the listed sizes in turn.
//
// Threads: the stream thread only.
#pragma once

#include <vector>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

// Reads bits most significant first, never past numBits.
class PayloadBitReader {
 public:
  PayloadBitReader(unsigned char const* data, unsigned numBits) : fData(data), fNumBits(numBits), fPos(0) {}
  bool canRead(unsigned n) const { return fPos + n <= fNumBits; }
  // Bits past the end read as zero and set overrun().
  unsigned get(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++fPos) {
      v <<= 1;
      if (fPos < fNumBits) {
        v |= (fData[fPos / 8] >> (7 - fPos % 8)) & 1;
      } else {
        fOverrun = true;
      }
    }
    return v;
  }
  unsigned pos() const { return fPos; }
  bool overrun() const { return fOverrun; }

 private:
  unsigned char const* fData;
  unsigned fNumBits;
  unsigned fPos;
  bool fOverrun = false;
};

// The frame sizes of the packet in use, filled by the source's special
// header step; without a list the rest of the packet is one frame.
struct FrameSizeList {
  std::vector<unsigned> sizes;
  size_t next = 0;
  void clear() {
    sizes.clear();
    next = 0;
  }
};

class ListedFramesPacket : public BufferedPacket {
 public:
  explicit ListedFramesPacket(FrameSizeList& list) : fList(list) {}

 protected:
  unsigned nextEnclosedFrameSize(unsigned char*& /*framePtr*/, unsigned dataSize) override {
    if (fList.next >= fList.sizes.size()) return dataSize;
    unsigned size = fList.sizes[fList.next++];
    return size < dataSize ? size : dataSize;  // a fragment carries part of its frame
  }

 private:
  FrameSizeList& fList;
};

class ListedFramesPacketFactory : public BufferedPacketFactory {
 public:
  explicit ListedFramesPacketFactory(FrameSizeList& list) : fList(list) {}
  BufferedPacket* createNewPacket(MultiFramedRTPSource*) override { return new ListedFramesPacket(fList); }

 private:
  FrameSizeList& fList;
};
