// CQueuedPictures: how many pictures the frames waiting in a decoder's
// queue are part of. The queue holds frames, and of a sliced stream a
// picture is several; the engine notes each frame it queues, in order, and
// asks with the queue's size. The worker takes frames from the front and a
// flush (or a new decoder) empties it, so what is queued is always the
// frames noted last.
//
// Engine thread only (the one that feeds the decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace replon {

class CQueuedPictures {
 public:
  // A frame queued, video or not, and whether it begins a picture;
  // queued is the queue's size after it (older notes are forgotten).
  void Queued(bool video, bool begins, size_t queued);
  // Pictures with a frame among the last queued frames noted: a picture
  // whose first slices are decoded and its last still queued counts.
  size_t Pictures(size_t queued);

 private:
  void Forget(size_t queued);

  // Per frame noted, oldest first: the picture it is part of, 0 of a frame
  // without video. A slice before any first slice is a picture's too.
  std::deque<uint64_t> m_frames;
  uint64_t m_picture = 1;
};

}  // namespace replon
