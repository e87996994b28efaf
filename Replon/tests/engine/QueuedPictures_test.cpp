// The pictures a decoder's queue of frames is part of, as the worker
// takes frames from its front or a flush empties it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Replon/engine/QueuedPictures.h"

namespace {

// A frame queued by its letter: F a picture's first slice, L a later
// slice, A a frame without video.
struct QueuedCase {
  const char* name;
  std::string frames;
  std::vector<size_t> left;      // the queue's sizes asked after, in turn
  std::vector<size_t> pictures;  // the answers
};

const QueuedCase kQueuedCases[] = {
    {"four slices a picture are one picture", "FLLLFLLLF", {9, 8, 5, 4, 1, 0}, {3, 3, 2, 2, 1, 0}},
    {"a picture of one frame each", "FFFF", {4, 2}, {4, 2}},
    {"frames without video are no picture", "AFLALFA", {7, 2, 1}, {2, 1, 0}},
    {"slices before any first slice are a picture's", "LLFL", {4, 2}, {2, 1}},
};

TEST(QueuedPictures, CountsPicturesOfTheFramesStillQueued) {
  for (const QueuedCase& c : kQueuedCases) {
    SCOPED_TRACE(c.name);
    replon::CQueuedPictures q;
    for (size_t i = 0; i < c.frames.size(); ++i) q.Queued(c.frames[i] != 'A', c.frames[i] == 'F', i + 1);
    for (size_t k = 0; k < c.left.size(); ++k) EXPECT_EQ(c.pictures[k], q.Pictures(c.left[k])) << c.left[k] << " left";
  }
}

// A flush (or a new decoder) leaves the queue empty: what is queued after
// it is counted alone.
TEST(QueuedPictures, FramesQueuedAfterAFlushCountAlone) {
  replon::CQueuedPictures q;
  for (size_t i = 0; i < 8; ++i) q.Queued(true, i % 4 == 0, i + 1);
  q.Queued(true, true, 1);
  q.Queued(true, false, 2);
  EXPECT_EQ(1u, q.Pictures(2));
}

}  // namespace
