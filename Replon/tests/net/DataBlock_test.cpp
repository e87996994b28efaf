// The reply body buffer and the small date and name-buffer helpers.
#include "Replon/net/DataBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Gives the four bytes of v in the machine's own order, so U32(3) + "abc" is a text with its
// length in front, as ReadString expects it.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

TEST(DataBlock, TextsAndValuesFrontToBack) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> texts;  // what successive reads give
    DWORD remaining;                 // after them
  };
  const Case cases[] = {
      {"a text and an empty one", U32(3) + "abc" + U32(0), {"abc", ""}, 0},
      {"nothing at all", "", {"", ""}, 0},
      {"under 4 bytes: nothing is consumed", "\x01\x02", {""}, 2},
      {"a length past the end: only the length goes", U32(9) + "abc", {"", ""}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replon::CDataBlock b;
    b.Assign(reinterpret_cast<const BYTE*>(c.body.data()), static_cast<DWORD>(c.body.size()));
    EXPECT_EQ(c.body.size(), b.Size());
    for (const std::string& want : c.texts) {
      // Starts non-empty so that a read which finds no text is seen to clear the string, not leave
      // it alone.
      std::string text = "old";
      // The result is 1 even when the body is too short, so it does not tell an empty text from a
      // missing one.
      EXPECT_EQ(1, b.ReadString(text));
      EXPECT_EQ(want, text);
    }
    // For U32(9) + "abc", 7 bytes, the first read takes the length and leaves 3; the second finds
    // fewer than 4 and takes nothing.
    EXPECT_EQ(c.remaining, b.Remaining());
  }
  // A value needs 4 bytes; a new copy replaces the old one.
  replon::CDataBlock b;
  const std::string body = U32(7) + "xy";
  b.Assign(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  DWORD v = 0;
  EXPECT_TRUE(b.ReadDword(v));
  EXPECT_EQ(7u, v);
  EXPECT_FALSE(b.ReadDword(v));
  // Unlike ReadString, a failed ReadDword leaves the caller's value as it was.
  EXPECT_EQ(7u, v);
  EXPECT_EQ(2u, b.Remaining());
  // Reading starts again at the front: 4 bytes remain, though the earlier reads had already passed
  // the first 4.
  b.Assign(reinterpret_cast<const BYTE*>(body.data()), 4);
  EXPECT_EQ(4u, b.Remaining());
  b.Free();
  EXPECT_EQ(0u, b.Size());
  EXPECT_FALSE(b.ReadDword(v));
}

TEST(DataBlock, SameDayAndTerminatedNames) {
  CDateTime null;
  null.SetStatus(CDateTime::null);
  CDateTime invalid;
  invalid.SetStatus(CDateTime::invalid);
  struct Day {
    CDateTime a, b;
    int same;
  };
  // The unequal dates differ in the year alone or the day alone; two dates without a value count
  // as the same day, whatever their status.
  for (const Day& d : {Day{CDateTime(2008, 5, 1, 23, 59, 59), CDateTime(2008, 5, 1, 0, 0, 0), 1},
                       Day{CDateTime(2008, 5, 1, 0, 0, 0), CDateTime(2009, 5, 1, 0, 0, 0), 0},
                       Day{CDateTime(2008, 5, 1, 0, 0, 0), CDateTime(2008, 5, 2, 0, 0, 0), 0}, Day{null, invalid, 1},
                       Day{null, CDateTime(2008, 5, 1, 0, 0, 0), 0}}) {
    EXPECT_EQ(d.same, replon::IsSameDay(d.a, d.b));
  }
  char full[260];
  // No zero anywhere in the array, so only the size passed can end the search.
  memset(full, 'a', sizeof full);
  char name[260] = "C:\\Backup";
  char empty[260] = "";
  EXPECT_FALSE(replon::IsTerminatedString(full, 260, TRUE));
  EXPECT_TRUE(replon::IsTerminatedString(name, 260, FALSE));
  EXPECT_FALSE(replon::IsTerminatedString(name, 9, FALSE));  // the zero lies past the size
  // The last argument decides whether an empty name is accepted.
  EXPECT_FALSE(replon::IsTerminatedString(empty, 260, FALSE));
  EXPECT_TRUE(replon::IsTerminatedString(empty, 260, TRUE));
  EXPECT_FALSE(replon::IsTerminatedString(nullptr, 260, TRUE));
  EXPECT_FALSE(replon::IsTerminatedString(name, 0, TRUE));
}
