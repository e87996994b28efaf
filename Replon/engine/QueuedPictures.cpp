#include "Replon/engine/QueuedPictures.h"

namespace replon {

void CQueuedPictures::Forget(size_t queued) {
  while (m_frames.size() > queued) m_frames.pop_front();
}

void CQueuedPictures::Queued(bool video, bool begins, size_t queued) {
  if (video && begins) ++m_picture;
  m_frames.push_back(video ? m_picture : 0);
  Forget(queued);
}

size_t CQueuedPictures::Pictures(size_t queued) {
  Forget(queued);
  uint64_t first = 0, last = 0;
  for (uint64_t p : m_frames) {
    if (p == 0) continue;
    if (first == 0) first = p;
    last = p;
  }
  // Pictures are numbered in feeding order, so every one between is queued too.
  return first == 0 ? 0 : static_cast<size_t>(last - first + 1);
}

}  // namespace replon
