// The slice judge on slice headers and decoded-row reports, each slice
// judged and then taken as the decoder does: pictures in order, repeats,
// lost slices and lost pictures.
#include <gtest/gtest.h>

#include <vector>

#include "clientkit/codec/lav/SliceJudge.h"

using clientkit::lav::CSliceJudge;
using clientkit::lav::SliceHeader;

namespace {

// Pictures of 4 x 4 macroblocks, 64 lines.
constexpr int kHeight = 64;

struct Step {
  char op;  // S a slice, B a band of decoded lines, R a reset
  SliceHeader slice;
  bool read;
  int bottom;
  CSliceJudge::Verdict verdict;
};

SliceHeader Header(int nalType, int firstMb, int frameNum, int poc, int redundant = 0) {
  SliceHeader s;
  s.nalType = nalType;
  s.refIdc = 1;
  s.firstMb = firstMb;
  s.sliceType = nalType == 5 ? 2 : 0;
  s.frameNum = frameNum;
  s.pocLsb = poc;
  s.redundantPicCnt = redundant;
  s.mbWidth = 4;
  return s;
}

Step Idr(int firstMb, CSliceJudge::Verdict v) { return {'S', Header(5, firstMb, 0, 0), true, 0, v}; }
Step P(int firstMb, int frameNum, CSliceJudge::Verdict v) {
  return {'S', Header(1, firstMb, frameNum, 2 * frameNum), true, 0, v};
}
Step Redundant(int firstMb) { return {'S', Header(5, firstMb, 0, 0, 1), true, 0, CSliceJudge::kUnread}; }
Step Unreadable() { return {'S', Header(1, 4, 0, 0), false, 0, CSliceJudge::kUnread}; }
Step Band(int bottom) { return {'B', SliceHeader(), true, bottom, CSliceJudge::kUnread}; }
Step Reset() { return {'R', SliceHeader(), true, 0, CSliceJudge::kUnread}; }

const CSliceJudge::Verdict kNew = CSliceJudge::kNewPicture, kNext = CSliceJudge::kNextSlice,
                           kDup = CSliceJudge::kDuplicate, kBroken = CSliceJudge::kBroken,
                           kUnread = CSliceJudge::kUnread;

}  // namespace

TEST(SliceJudge, VerdictsOfSliceSequences) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"slices in order, then the next picture",
       {Idr(0, kNew), Band(12), Idr(4, kNext), Idr(8, kNext), Band(kHeight), P(0, 1, kNew)}},
      {"a slice given again, open or finished",
       {Idr(0, kNew), Band(kHeight), P(0, 1, kNew), P(4, 1, kNext), P(4, 1, kDup), Band(kHeight), P(0, 1, kDup)}},
      {"a key picture's first slice again begins decoding anew", {Idr(0, kNew), Idr(0, kBroken)}},
      {"a slice past the row decoded: the one between was lost", {Idr(0, kNew), Idr(12, kBroken)}},
      {"a slice in the row after the last decoded one", {Idr(0, kNew), Band(28), Idr(12, kNext)}},
      {"a new picture before the last one was finished", {Idr(0, kNew), P(0, 1, kBroken)}},
      {"a picture begun past its first macroblock", {Idr(0, kNew), Band(kHeight), P(4, 1, kBroken)}},
      {"a reference picture missing between two", {Idr(0, kNew), Band(kHeight), P(0, 2, kBroken)}},
      {"a later slice with no picture known is left to the decoder", {P(4, 1, kUnread), P(0, 1, kNew)}},
      {"a redundant slice changes nothing", {Idr(0, kNew), Redundant(4), Idr(4, kNext)}},
      {"an unreadable slice leaves the picture unknown", {Idr(0, kNew), Unreadable(), Idr(8, kUnread)}},
      {"a reset forgets the picture", {Idr(0, kNew), Reset(), Idr(4, kUnread), Idr(0, kNew)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSliceJudge judge;
    judge.Begin();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      if (s.op == 'B') {
        judge.OnBand(s.bottom, kHeight);
      } else if (s.op == 'R') {
        judge.Reset();
        EXPECT_FALSE(judge.Begun());
        judge.Begin();
      } else {
        const CSliceJudge::Verdict v = judge.Judge(s.read, s.slice);
        EXPECT_EQ(s.verdict, v);
        // A broken picture: the decoder starts anew, the judge with it.
        if (v == CSliceJudge::kBroken) {
          judge.Reset();
          judge.Begin();
          continue;
        }
        judge.Track(v, s.slice);
      }
    }
  }
}

// Slices of one picture given to the decoder together: their rows are
// reported afterwards, out of order (slice threads), deblocked or not, and
// each slice before the last must have finished every row up to the next
// one's. Pictures of 4 x 4 macroblocks; slices begin at rows 0, 1 and 3.
TEST(SliceJudge, SlicesDecodedTogetherAreJudgedByTheRowsReported) {
  const struct {
    const char* name;
    std::vector<int> bottoms;  // the bands reported, in their order
    bool whole;
  } cases[] = {
      {"unfiltered rows out of order", {48, 16, kHeight, 32}, true},
      {"deblocked rows (4 lines short; row 0 never told apart)", {12, 28, 44, kHeight}, true},
      {"the second slice cut short of its last row", {16, 32, kHeight}, false},
      {"the second slice's first deblocked row missing", {28, 44, kHeight}, false},
      {"no rows at all", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSliceJudge judge;
    judge.Begin();
    const SliceHeader first = Header(5, 0, 0, 0);
    ASSERT_EQ(judge.Judge(true, first), kNew);
    judge.Track(kNew, first);
    for (int mb : {4, 12}) {
      const SliceHeader s = Header(5, mb, 0, 0);
      // Without the rows of the slices before it, it is not told broken.
      ASSERT_EQ(judge.Judge(true, s, true), kNext);
      judge.Defer(s);
      judge.Track(kNext, s);
    }
    for (int b : c.bottoms) judge.OnBand(b, kHeight);
    EXPECT_EQ(judge.Deferred(), c.whole);
    // Told once: the next slices are judged afresh.
    EXPECT_TRUE(judge.Deferred());
  }
}
