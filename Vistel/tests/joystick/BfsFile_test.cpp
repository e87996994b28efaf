// Button mapping files: the export's bytes, the import's limits and
// corrections, and files that are short, foreign or lie about their size.
#include "Vistel/joystick/BfsFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clientkit/tests/support/TempFolder.h"

using namespace vistel;

namespace {

// Lays each word out low byte first whatever the host's byte order: 12 becomes 0C 00 00 00 and -1
// becomes four FF bytes. The cast to unsigned comes before the shift so that negative words shift
// in zeros.
std::string Bytes(const std::vector<int32_t>& words) {
  std::string out;
  for (int32_t w : words)
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(w) >> (8 * i)) & 0xFF);
  return out;
}

// Opening truncates, so a test can write one path again and again without bytes left over from a
// longer file.
void WriteRaw(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string, so callers notice it by the size or the
// contents.
std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const int32_t kMagic = static_cast<int32_t>(kBfsMagic);

}  // namespace

// The size is 4 bytes of magic, 4 of count and 12 pairs of 8 bytes: 8 + 96 = 104. The table holds
// 20 entries, and the 8 past the button count must not be written.
TEST(BfsFile, ATwelveButtonExportIs104BytesOfMagicCountAndPairs) {
  clienttest::CTempFolder dir("bfs");
  std::vector<JoystickButtonMap> table(20);
  // Each pair differs from its neighbours and its two halves differ, so swapped fields or shifted
  // entries would show. Ids the import would correct, such as 8, are exported as they stand.
  for (int i = 0; i < 20; ++i) table[static_cast<size_t>(i)] = {i % 15, i - 2};
  const std::string path = dir.Path() + "/map.bfs";
  ASSERT_TRUE(WriteBfsFile(path, table, 12));
  const std::string bytes = ReadRaw(path);
  ASSERT_EQ(bytes.size(), 104u);
  // The magic is spelled out as bytes here because the full comparison below takes it from the
  // same constant as the writer and would not notice if that changed.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x09\x01\x18\x03", 4));
  std::vector<int32_t> want = {kMagic, 12};
  for (int i = 0; i < 12; ++i) want.insert(want.end(), {i % 15, i - 2});
  EXPECT_EQ(bytes, Bytes(want));
}

TEST(BfsFile, TheExtensionIsAddedUnlessTheNameEndsExactlyInIt) {
  EXPECT_EQ(BfsPath("/a/map"), "/a/map.bfs");
  EXPECT_EQ(BfsPath("/a/map.bfs"), "/a/map.bfs");
  EXPECT_EQ(BfsPath("/a/map.BFS"), "/a/map.BFS.bfs");
  EXPECT_EQ(BfsPath("bfs"), "bfs.bfs");
}

TEST(BfsFile, AnExportThatCannotBeMadeWritesNothing) {
  std::vector<JoystickButtonMap> table(12);
  EXPECT_FALSE(WriteBfsFile("/nonexistent-folder/map.bfs", table, 12));
}

TEST(BfsFile, ImportReadsOnlyTheButtonsOfTheControllerAndCorrectsItsEntries) {
  clienttest::CTempFolder dir("bfs");
  const std::string path = dir.Path() + "/in.bfs";
  // Word 0 is the magic and word 1 the count. Button i then has its function at 2 + 2 * i and its
  // parameter at 3 + 2 * i, so button 5 sits in words 12 and 13.
  std::vector<int32_t> words = {kMagic, 20};
  for (int i = 0; i < 20; ++i) words.insert(words.end(), {13, -1});
  words[2 + 2 * 1] = 9;  // not offered: (0, -1)
  words[2 + 2 * 2] = 2;  // "Goto View" 64: view 0
  words[3 + 2 * 2] = 64;
  words[2 + 2 * 3] = 2;  // "Goto View" 63 kept
  words[3 + 2 * 3] = 63;
  words[2 + 2 * 4] = 1;  // a preset out of range is kept as stored
  words[3 + 2 * 4] = 99;
  words[2 + 2 * 5] = 77;  // unknown id
  words[3 + 2 * 5] = 4;
  WriteRaw(path, Bytes(words));
  // The 5, 5 filling stands for an old table: after the import it may be left nowhere, not even in
  // entries 12 to 19, which the controller has no buttons for.
  std::vector<JoystickButtonMap> table(20, JoystickButtonMap{5, 5});
  ASSERT_EQ(ReadBfsFile(path, 12, table), BfsRead::kOk);
  std::vector<JoystickButtonMap> want(20);
  for (int i = 0; i < 12; ++i) want[static_cast<size_t>(i)] = {13, -1};
  want[1] = {0, -1};
  want[2] = {2, 0};
  want[3] = {2, 63};
  want[4] = {1, 99};
  // An unknown function takes its parameter down with it: 77, 4 becomes 0, -1 and not 0, 4.
  want[5] = {0, -1};
  EXPECT_EQ(table, want);
}

TEST(BfsFile, ShortForeignAndLyingFiles) {
  clienttest::CTempFolder dir("bfs");
  const std::string magic = Bytes({kMagic});
  const struct {
    const char* what;
    std::string bytes;
    BfsRead result;
    // How many entries from the front must hold the file's 13, -1; the others must read 0, -1. It
    // is not looked at when the magic is bad.
    size_t entriesRead;
  } rows[] = {
      {"empty", "", BfsRead::kBadMagic, 0},
      {"three bytes", magic.substr(0, 3), BfsRead::kBadMagic, 0},
      {"magic alone", magic, BfsRead::kOk, 0},
      {"magic and half a count", magic + "\x02\x00", BfsRead::kOk, 0},
      {"other magic", Bytes({0x03180108, 2, 1, 1, 1, 1}), BfsRead::kBadMagic, 0},
      {"claims 12, holds 2", Bytes({kMagic, 12, 13, -1, 13, -1}), BfsRead::kOk, 2},
      {"claims 3, the third cut", Bytes({kMagic, 3, 13, -1, 13, -1, 13}), BfsRead::kOk, 2},
      {"n of 2^31", Bytes({kMagic, INT_MIN, 13, -1, 13, -1}), BfsRead::kOk, 0},
      {"n negative", Bytes({kMagic, -1, 13, -1}), BfsRead::kOk, 0},
  };
  // Once the magic fits, a damaged rest is no error: whole pairs are taken as far as they go. With
  // the third pair cut, the file has 28 bytes, enough for two pairs and a lone function, so two
  // entries count. A negative count reads as none.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir.Path() + "/f.bfs";
    WriteRaw(path, r.bytes);
    std::vector<JoystickButtonMap> table(12, JoystickButtonMap{5, 5});
    ASSERT_EQ(ReadBfsFile(path, 12, table), r.result);
    for (size_t i = 0; i < table.size(); ++i) {
      if (r.result == BfsRead::kBadMagic) EXPECT_EQ(table[i], (JoystickButtonMap{5, 5})) << i;  // untouched
      else if (i < r.entriesRead) EXPECT_EQ(table[i], (JoystickButtonMap{13, -1})) << i;
      else EXPECT_EQ(table[i], (JoystickButtonMap{0, -1})) << i;
    }
  }
  std::vector<JoystickButtonMap> table(12);
  EXPECT_EQ(ReadBfsFile(dir.Path() + "/missing.bfs", 12, table), BfsRead::kCannotOpen);
}

TEST(BfsFile, AControllerWithMoreButtonsThanTheTableReadsOnlyTheTable) {
  clienttest::CTempFolder dir("bfs");
  const std::string path = dir.Path() + "/f.bfs";
  WriteRaw(path, Bytes({kMagic, 4, 13, -1, 13, -1, 13, -1, 13, -1}));
  std::vector<JoystickButtonMap> table(2);
  // The smallest limit wins: 32 buttons, 4 pairs in the file and 2 places in the table give 2
  // entries.
  ASSERT_EQ(ReadBfsFile(path, 32, table), BfsRead::kOk);
  EXPECT_EQ(table, (std::vector<JoystickButtonMap>(2, JoystickButtonMap{13, -1})));
}
