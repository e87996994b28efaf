// The records the engine takes and keeps: a playback and a POS search
// request, a POS transaction, and the frames that pass from the data
// sources through the decoders to the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Replon/net/DataSource.h"
#include "base/Types.h"
#include "clientkit/net/DecodedPicture.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/res/DateTime.h"

namespace replon {

// A remote playback of a recorder's range (command 10).
struct PlaybackRequest {
  clientkit::CDateTime begin, end, third;
  uint64_t cameraMask = 0;  // bit n: camera n (0-63)
  int wait = 1;             // the caller waits for the number of open channels
  int showProgress = 1;
  int cameraIdOffset = 0;  // each source reports camera number + 10000
  int unused = 0;
};

// A search of the recorder's POS transactions (command 22).
struct PosSearchRequest {
  clientkit::CDateTime from, to;
  std::vector<DWORD> posIds;
  std::string keyword;
  int signal = 0;  // set the done event (result 0) when cancelled
  int showProgress = 1;
};

// One camera's share of a POS record: what the POS search list shows.
struct PosTransaction {
  int camera = 0;
  std::string text;
  clientkit::CDateTime begin, end;  // both the record's time
  int lines = 1;                    // the text's "\r\n" count plus one
  int codePage = 0;
};

// A compressed frame, a decoded picture (planar 4:2:0) or an audio block.
// A decoded picture is either bytes of its own in data (luma, Cr, Cb rows
// without gaps) or, data empty, a reference to the decoder's frame in
// picture, which nobody writes: whatever changes a picture works on bytes.
struct FrameRecord {
  std::vector<BYTE> data;
  clientkit::CDecodedPicture picture;
  int32_t time = 0;  // ms from the range begin
  int width = 0;     // or audio channels
  int height = 0;    // or audio sample rate
  int rate = 0;      // thousandths of a frame per second, or audio bits
  DWORD packetType = 0;
  int slices = 1;      // the packets an export chunk gathered
  uint32_t order = 0;  // of the pictures decoded on its channel
  bool Empty() const { return data.empty() && !picture; }
  bool Planar() const { return !data.empty() || static_cast<bool>(picture); }
  // The picture's width x height x 3/2 bytes (luma, Cr, Cb) at dst; false
  // when it holds fewer.
  bool CopyPlanes(BYTE* dst) const;
  // The picture's bytes: data itself, or the frame's planes copied into
  // scratch; null when it holds fewer than its size needs.
  const BYTE* PlanarBytes(std::vector<BYTE>& scratch) const;
  // The frame's planes made bytes of its own, to be written.
  void OwnBytes();
  // A camera's burst may stamp pictures alike: a decoded picture is known
  // by its time and its pixels.
  bool SameDecodedPicture(const FrameRecord& o) const;
};

// The picture's top width x height as bytes at dst: luma, Cr, Cb rows
// without gaps; false when it is smaller or empty.
bool CopyPicturePlanes(const clientkit::CDecodedPicture& picture, int width, int height, BYTE* dst);

// Frames handed between threads: lock guards frames and arrivals (the
// decoder thread puts pictures in, the engine thread takes them out).
struct FrameList {
  clientkit::CCriticalSection lock;
  std::deque<FrameRecord> frames GUARDED_BY(lock);
  uint32_t arrivals GUARDED_BY(lock) = 0;  // the order of the last picture put in
  void Clear() {
    clientkit::CCritSecLock l(lock);
    frames.clear();
  }
  size_t Size() {
    clientkit::CCritSecLock l(lock);
    return frames.size();
  }
};

}  // namespace replon
