/*
 * Checks the byte image the output stream writes and that the input stream reads the same values
 * back in the same order. Values are packed without padding or type tags, so reader and writer
 * must agree on the sequence of types. A string is a four-byte length, low byte first, followed by
 * its characters. The probe classes expose inherited state, so that growth and the effect of
 * refused reads can be measured as well as the values.
 */
#include "base/MemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"

namespace {

using Bytes = std::vector<BYTE>;

// Exposes the block size and read position, which the growth and short-read
// rules are about.
class CProbeOut : public CMemOutStream {
 public:
  using CMemOutStream::CMemOutStream;
  DWORD BlockSize() const { return m_dwSize; }
  // Returns a copy, so the bytes stay usable after the stream grows or goes away.
  Bytes Written() const { return Bytes(GetMemPtr(), GetMemPtr() + GetMemSize()); }
};

class CProbeIn : public CMemInStream {
 public:
  DWORD Remaining() const { return m_dwSizeRemain; }
  void Load(const Bytes& b) { SetMemInput(b.data(), static_cast<DWORD>(b.size())); }
};

// A fixed record image of the size of the PTZ patrol record.
struct PatrolLike {
  BYTE body[716];
};

// The second value has four different bytes, so a narrowed or reordered enum would not compare
// equal.
enum Mode { kModeA = 1, kModeB = 0x01020304 };

TEST(MemStream, IntThenStringImage) {
  CProbeOut out(1024);
  EXPECT_TRUE(out.Put<int>(1));
  EXPECT_TRUE(out.PutString(QvString("ab")));
  EXPECT_EQ(out.GetMemSize(), 10u);
  EXPECT_EQ(out.Written(), (Bytes{0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x61, 0x62}));
}

TEST(MemStream, WriterGrowsByDoubling) {
  CProbeOut out(4);
  out.Put<int>(1);
  EXPECT_EQ(out.BlockSize(), 4u);
  out.Put<int>(2);
  EXPECT_EQ(out.BlockSize(), 8u);
  // The date takes 16 bytes, so 24 are needed in a block of 8: one Put must double twice, 8 to 16
  // to 32.
  out.Put(CDateTime(2009, 3, 15, 0, 0, 0));
  EXPECT_EQ(out.BlockSize(), 32u);
  EXPECT_EQ(out.GetMemSize(), 24u);

  CProbeOut big(1024);
  Bytes filler(524, 0xEE);
  big.Put<const char>(reinterpret_cast<const char*>(filler.data()), static_cast<int>(filler.size()));
  PatrolLike rec{};
  // Marks the record's last byte, which lands at 524 + 715 = 1239; finding it there, and the
  // filler still at 0, shows that growth kept the old content and copied the whole record.
  rec.body[715] = 0x7F;
  big.Put(rec);  // 500 bytes left: one doubling
  EXPECT_EQ(big.BlockSize(), 2048u);
  EXPECT_EQ(big.GetMemSize(), 1240u);
  EXPECT_EQ(big.Written()[1239], 0x7F);
  EXPECT_EQ(big.Written()[0], 0xEE);

  CProbeOut zero(0);  // no usable reserve: starts at the usual size
  EXPECT_EQ(zero.BlockSize(), 1024u);
  // As a DWORD, -8 is 4294967288; it must be taken as unusable and not as a huge reserve.
  CProbeOut negative(static_cast<DWORD>(-8));
  EXPECT_EQ(negative.BlockSize(), 1024u);
  EXPECT_TRUE(zero.Put<int>(7));
}

TEST(MemStream, AllValueKindsRoundTrip) {
  CProbeOut out(16);
  PatrolLike rec;
  // The cast keeps the value modulo 256, and as 7 is odd the pattern repeats only after 256 bytes,
  // so a shifted copy would show.
  for (int i = 0; i < 716; ++i) rec.body[i] = static_cast<BYTE>(i * 7);
  CDateTime when(2009, 3, 15, 13, 45, 30, 123, 456, 789);
  out.Put<int>(-5);
  out.Put<unsigned int>(0xDEADBEEF);
  out.Put<bool>(true);
  out.Put<unsigned char>(0xAB);
  out.Put(when);
  out.Put(kModeB);
  out.Put(rec);
  out.PutString(QvString(""));
  // Built one character at a time, because a plain C string would end at the NUL.
  QvString withNul;
  withNul += 'x';
  withNul += '\0';
  withNul += 'y';
  out.PutString(withNul);
  out.Put<const char>("raw", 3);
  // In order of the writes; the two strings count 4 + 0 and 4 + 3 bytes, the raw characters have
  // no length prefix.
  EXPECT_EQ(out.GetMemSize(), 4u + 4 + 1 + 1 + 16 + 4 + 716 + 4 + 7 + 3);

  CProbeIn in;
  {
    Bytes copy = out.Written();  // released before reading: the reader keeps its own copy
    in.Load(copy);
  }
  int i = 0;
  unsigned int u = 0;
  bool b = false;
  unsigned char c = 0;
  CDateTime dt;
  Mode m = kModeA;
  PatrolLike r{};
  // Starts non-empty, so reading a zero-length string has to clear it.
  QvString empty("junk"), s;
  // Three characters are read into four zeroed bytes; the last one terminates the text for the
  // comparison.
  char raw[4] = {0};
  ASSERT_TRUE(in.Get(i));
  ASSERT_TRUE(in.Get(u));
  ASSERT_TRUE(in.Get(b));
  ASSERT_TRUE(in.Get(c));
  ASSERT_TRUE(in.Get(dt));
  ASSERT_TRUE(in.Get(m));
  ASSERT_TRUE(in.Get(r));
  ASSERT_TRUE(in.GetString(empty));
  ASSERT_TRUE(in.GetString(s));
  ASSERT_TRUE(in.Get<char>(raw, 3));
  EXPECT_EQ(i, -5);
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 0xAB);
  EXPECT_EQ(dt, when);
  EXPECT_EQ(m, kModeB);
  EXPECT_EQ(memcmp(r.body, rec.body, sizeof(rec.body)), 0);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(s, "x");  // up to the first NUL
  EXPECT_STREQ(raw, "raw");
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_FALSE(in.Get(c));
}

// A read that does not fit returns FALSE and leaves target and position.
TEST(MemStream, ShortReadsLeavePosition) {
  CProbeIn in;
  // One byte short of an int, so the read must fail without using up the three it has.
  in.Load({0x11, 0x22, 0x33});
  int i = 42;
  EXPECT_FALSE(in.Get(i));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(in.Remaining(), 3u);
  unsigned char c = 0;
  EXPECT_TRUE(in.Get(c));
  EXPECT_EQ(c, 0x11);

  char buf[4] = {'#', '#', '#', '#'};
  // Two bytes are left here: a count of 3 is too many, and a negative count or a null target is
  // refused even though data remains.
  EXPECT_FALSE(in.Get<char>(buf, 3));
  EXPECT_FALSE(in.Get<char>(buf, -1));
  EXPECT_FALSE(in.Get<char>(nullptr, 1));
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(in.Remaining(), 2u);
  EXPECT_TRUE(in.Get<char>(buf, 2));
  // A read of zero bytes succeeds even at the end of the data.
  EXPECT_TRUE(in.Get<char>(buf, 0));
  EXPECT_EQ(buf[1], '\x33');
}

TEST(MemStream, StringTable) {
  struct {
    const char* name;
    Bytes input;
    BOOL ok;
    std::string str;
    // A refused string also gives back its length field: with "too few bytes" the length 5 is
    // read, only 2 bytes follow, and all 6 remain. A successful one consumes the full stated
    // length, even past a NUL.
    DWORD remainingAfter;
  } cases[] = {
      {"NUL inside", {0x03, 0, 0, 0, 0x61, 0x00, 0x62}, TRUE, "a", 0},
      {"too few bytes", {0x05, 0, 0, 0, 0x61, 0x62}, FALSE, "unchanged", 6},
      {"empty", {0, 0, 0, 0}, TRUE, "", 0},
      {"no NUL keeps all", {0x02, 0, 0, 0, 0x61, 0x62, 0x63}, TRUE, "ab", 1},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 0x61}, FALSE, "unchanged", 5},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 0x61}, FALSE, "unchanged", 5},
      {"length cut short", {0x01, 0}, FALSE, "unchanged", 2},
  };
  for (const auto& c : cases) {
    CProbeIn in;
    in.Load(c.input);
    QvString s("unchanged");
    EXPECT_EQ(in.GetString(s), c.ok) << c.name;
    EXPECT_EQ(s, c.str) << c.name;
    EXPECT_EQ(in.Remaining(), c.remainingAfter) << c.name;
  }

  CProbeOut out(1024);
  out.PutString(QvString(""));
  EXPECT_EQ(out.Written(), (Bytes{0, 0, 0, 0}));
}

TEST(MemStream, BadInputs) {
  CProbeOut out(8);
  EXPECT_FALSE(out.Put<const char>("abc", -1));
  EXPECT_FALSE(out.Put<const char>(nullptr, 4));
  // Null is accepted only together with a zero length, and none of the three calls adds a byte.
  EXPECT_TRUE(out.Put<const char>(nullptr, 0));
  EXPECT_EQ(out.GetMemSize(), 0u);

  CProbeIn in;
  BYTE data[4] = {1, 2, 3, 4};
  // A null source counts as empty whatever length is given.
  in.SetMemInput(nullptr, 10);
  EXPECT_EQ(in.Remaining(), 0u);
  in.SetMemInput(data, static_cast<DWORD>(-1));  // a negative length, cast
  EXPECT_EQ(in.Remaining(), 0u);
  int i = 0;
  EXPECT_FALSE(in.Get(i));
  QvString s("keep");
  EXPECT_FALSE(in.GetString(s));
  EXPECT_EQ(s, "keep");
  in.SetMemInput(data, 4);  // replaces the previous content
  EXPECT_TRUE(in.Get(i));
  // The first byte is the lowest: 1, 2, 3, 4 become 0x04030201.
  EXPECT_EQ(i, 0x04030201);

  CProbeIn never;  // nothing loaded at all
  EXPECT_FALSE(never.Get(i));
  EXPECT_TRUE(never.Get<char>(nullptr, 0));
}

}  // namespace
