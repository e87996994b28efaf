/*
 * Checks how CQvBuffer grows, refuses, drops and reuses storage. Appends fill the present capacity
 * first; when the sum no longer fits, the capacity doubles, up to kMaxSize, and a refused call
 * leaves length and content as they were. The flag given to the constructor or Create decides
 * whether growth carries the held bytes over.
 */
#include "base/QvBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace {

// Exposes the capacity, which the growth rule is about.
class CProbeBuffer : public CQvBuffer {
 public:
  using CQvBuffer::CQvBuffer;
  int Capacity() const { return m_size; }
  std::string Text() { return std::string(reinterpret_cast<char*>(GetBuf()), static_cast<size_t>(GetLen())); }
};

BOOL AppendText(CQvBuffer& b, const std::string& s) {
  return b.Append(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size()));
}

TEST(QvBuffer, GrowthFromNothingDoublesAndKeepsData) {
  CProbeBuffer b;
  ASSERT_TRUE(b.Create(0, TRUE));
  EXPECT_TRUE(AppendText(b, "0123456789"));
  EXPECT_EQ(b.Capacity(), 1024);
  EXPECT_EQ(b.GetLen(), 10);
  EXPECT_TRUE(AppendText(b, std::string(1020, 'z')));
  // 10 + 1020 = 1030 bytes no longer fit in 1024, so the capacity doubles once.
  EXPECT_EQ(b.Capacity(), 2048);
  EXPECT_EQ(b.GetLen(), 1030);
  EXPECT_EQ(b.Text().substr(0, 10), "0123456789");

  CProbeBuffer none;  // default: no storage at all
  EXPECT_TRUE(AppendText(none, "abc"));
  EXPECT_EQ(none.Capacity(), 1024);
}

TEST(QvBuffer, GrowthStopsAtEightMiB) {
  vigiltest::CTestRoot root;  // the assertion log must stay empty
  const int half = 4194304;
  std::vector<BYTE> data(half, 0x5A);
  CProbeBuffer b(half, TRUE);
  ASSERT_TRUE(b.Append(data.data(), half));
  // An exact fit does not grow the storage; the next append needs twice as much and lands exactly
  // on the limit.
  EXPECT_EQ(b.Capacity(), half);
  ASSERT_TRUE(b.Append(data.data(), half));
  EXPECT_EQ(b.Capacity(), CQvBuffer::kMaxSize);
  EXPECT_EQ(b.GetLen(), CQvBuffer::kMaxSize);
  BYTE* before = b.GetBuf();
  EXPECT_FALSE(b.Append(data.data(), 1));
  EXPECT_EQ(b.GetLen(), CQvBuffer::kMaxSize);
  EXPECT_EQ(b.GetBuf(), before);
  EXPECT_FALSE(b.Enlarge(CQvBuffer::kMaxSize + 1));
  EXPECT_TRUE(b.Enlarge(100));  // already reached
  EXPECT_EQ(vigiltest::ReadFile(QvAssertLogPath()), "");
}

// Counts whose sums pass INT_MAX fail cleanly instead of wrapping.
TEST(QvBuffer, OversizedAndNegativeCounts) {
  CProbeBuffer b(16, TRUE);
  ASSERT_TRUE(AppendText(b, "abcdef"));
  BYTE one = 1;
  // 6 + INT_MAX does not fit in an int; a sum wrapped to a negative number would seem to fit in
  // the 16 bytes.
  EXPECT_FALSE(b.Append(&one, INT_MAX));
  EXPECT_FALSE(b.Enlarge(INT_MAX));
  // Zero and negative counts succeed without effect, and a null source is refused only when there
  // are bytes to copy.
  EXPECT_TRUE(b.Append(&one, 0));
  EXPECT_TRUE(b.Append(&one, -5));
  EXPECT_FALSE(b.Append(nullptr, 3));
  EXPECT_TRUE(b.Append(nullptr, 0));
  EXPECT_TRUE(b.Enlarge(-1));
  EXPECT_EQ(b.Text(), "abcdef");
  EXPECT_EQ(b.Capacity(), 16);

  CProbeBuffer neg(-1, TRUE);
  EXPECT_EQ(neg.GetBuf(), nullptr);
  EXPECT_EQ(neg.Capacity(), 0);
  EXPECT_FALSE(neg.Create(-10, TRUE));
  EXPECT_TRUE(AppendText(neg, "still works"));
  EXPECT_EQ(neg.Text(), "still works");
}

TEST(QvBuffer, DropTable) {
  struct {
    int drop;
    BOOL ok;
    std::string left;
  } cases[] = {
      {3, TRUE, "def"}, {0, TRUE, "abcdef"}, {6, TRUE, ""}, {7, FALSE, "abcdef"}, {-1, FALSE, "abcdef"},
  };
  // Bytes leave from the front: dropping 3 of abcdef keeps def. Dropping all 6 empties the buffer,
  // while 7 or a negative count is refused.
  for (const auto& c : cases) {
    CProbeBuffer b(0, TRUE);
    ASSERT_TRUE(AppendText(b, "abcdef"));
    EXPECT_EQ(b.Drop(c.drop), c.ok) << c.drop;
    EXPECT_EQ(b.Text(), c.left) << c.drop;
    EXPECT_EQ(b.GetLen(), static_cast<int>(c.left.size())) << c.drop;
  }
}

TEST(QvBuffer, ResetReusesStorage) {
  CProbeBuffer b(0, TRUE);
  ASSERT_TRUE(AppendText(b, std::string(1000, 'a')));
  BYTE* storage = b.GetBuf();
  b.Reset();
  EXPECT_EQ(b.GetLen(), 0);
  // The length restarts at 0 but the capacity stays 1024, so these bytes fit exactly and the
  // storage must not move.
  ASSERT_TRUE(AppendText(b, std::string(1024, 'b')));
  EXPECT_EQ(b.GetBuf(), storage);
  EXPECT_EQ(b.Capacity(), 1024);
  EXPECT_EQ(b.Text(), std::string(1024, 'b'));
}

// Without the keep-data flag growth leaves the held bytes behind; users of
// such a buffer empty it before appending.
TEST(QvBuffer, WithoutKeepDataGrowthDropsContent) {
  CProbeBuffer b(4, FALSE);
  ASSERT_TRUE(AppendText(b, "abcd"));
  ASSERT_TRUE(AppendText(b, "e"));
  EXPECT_EQ(b.Capacity(), 8);
  EXPECT_EQ(b.GetLen(), 5);
  // The length still counts the four old bytes, which puts the new one at index 4, though indexes
  // 0 to 3 no longer read abcd.
  EXPECT_NE(b.Text(), "abcde");
  EXPECT_EQ(b.Text()[4], 'e');
}

}  // namespace
