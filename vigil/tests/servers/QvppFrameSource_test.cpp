// The playback frame sources over small record files: frame order and
// times, audio, the drop modes, file boundaries on the store's tail, seeks
// and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "formats/DataSource.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;

// One call's result as the tests compare it.
struct Got {
  int id;  // the video payload's number, -1 without a frame
  int32_t time;
  int audio;
  int flag;
  bool operator==(const Got& o) const { return id == o.id && time == o.time && audio == o.audio && flag == o.flag; }
};

std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{" << g.id << "," << g.time << "," << g.audio << "," << g.flag << "}";
}

class FrameSourceTest : public ::testing::Test {
 protected:
  // Writes the files and builds a source the way the playback search does:
  // the first file opened and read past its header.
  std::unique_ptr<CFileDataSource> Source(std::vector<FixtureFile>& files, const std::vector<int32_t>& offsets) {
    std::unique_ptr<CFileDataSource> s;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = m_root.Dir() + "/f" + std::to_string(i) + ".dat";
      EXPECT_TRUE(files[i].Write(path));
      if (!s) s = CFileDataSource::CreateForTag(reinterpret_cast<const BYTE*>(files[0].tag.data()));
      H264FileInfo info;
      info.H264FileName = path;
      info.lStartTimeOffset = offsets[i];
      s->m_vH264File.push_back(info);
    }
    H264FileInfo& first = s->m_vH264File[0];
    first.pH264File = fopen(first.H264FileName.c_str(), "rb");
    BYTE header[64];
    EXPECT_EQ(s->m_HeaderSize, fread(header, 1, s->m_HeaderSize, first.pH264File));
    return s;
  }

  // The video payload number at the end of the call's bytes.
  static Got Read(CFileDataSource& s) {
    FrameDesc d;
    TimeQueue q;
    const bool none = s.ReadNextFrame(&d, q);
    if (none) return Got{-1, 0, d.nAudioFrame, d.wFlag};
    EXPECT_EQ(1, q.size());
    EXPECT_EQ(d.lTimeStamp, q.Times()[0]);
    // The video packet is last: its payload is the last 32 bytes.
    int id = 0;
    memcpy(&id, s.m_SourceBuf + d.lSize - 32, 4);
    return Got{id, d.lTimeStamp, d.nAudioFrame, d.wFlag};
  }

  static std::vector<Got> ReadAll(CFileDataSource& s, int limit = 100) {
    std::vector<Got> out;
    for (int i = 0; i < limit && !s.EndOfData(); ++i) {
      const Got g = Read(s);
      if (g.id >= 0 || !s.EndOfData()) out.push_back(g);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
};

FixtureFile File(std::vector<FixturePacket> packets, const char* tag = "H264", DWORD osd = 0) {
  FixtureFile f;
  f.tag = tag;
  f.osd = osd;
  f.packets = std::move(packets);
  return f;
}

FixturePacket Audio(int n) { return FixturePacket{kPACKET_TYPE_AG711, 0, Payload(n, 16)}; }

TEST_F(FrameSourceTest, ReadingTable) {
  struct Case {
    const char* name;
    std::function<std::vector<FixtureFile>()> files;
    std::vector<int32_t> offsets;
    DS_DropMode mode;
    bool dropAudio;
    std::vector<Got> want;
  };
  auto withAudio = [] {
    std::vector<FixturePacket> p = Gop(3, 3, 0);
    p.insert(p.begin() + 1, Audio(100));
    p.insert(p.begin() + 3, Audio(101));
    return std::vector<FixtureFile>{File(p)};
  };
  const std::vector<Case> cases = {
      {"one closed file: range-relative times",
       [] { return std::vector<FixtureFile>{File(Gop(4, 4, 0))}; },
       {-300},
       DS_Normal,
       false,
       {{0, -300, 0, 0}, {1, -260, 0, 0}, {2, -220, 0, 0}, {3, -180, 0, 0}}},
      {"audio kept", withAudio, {0}, DS_Normal, false, {{0, 0, 0, 0}, {1, 40, 1, 0}, {2, 80, 1, 0}}},
      {"audio dropped", withAudio, {0}, DS_Normal, true, {{0, 0, 0, 0}, {1, 40, 0, 0}, {2, 80, 0, 0}}},
      {"DropB reads like Normal",
       [] { return std::vector<FixtureFile>{File(Gop(3, 2, 0))}; },
       {0},
       DS_DropB,
       false,
       {{0, 0, 0, 0}, {1, 40, 0, 0}, {2, 80, 0, 0}}},
      // The jump looks for an I-frame strictly after time 0.
      {"DropBP skips the I-frame at 0",
       [] { return std::vector<FixtureFile>{File(Gop(10, 5, 0))}; },
       {0},
       DS_DropBP,
       false,
       {{5, 200, 0, 0}}},
      {"VIVO files with 40-byte packet headers",
       [] {
         FixtureFile f = File(Gop(3, 3, 0), "VIVO");
         f.vivo = true;
         return std::vector<FixtureFile>{f};
       },
       {0},
       DS_Normal,
       false,
       {{0, 0, 0, 0}, {1, 40, 0, 0}, {2, 80, 0, 0}}},
      // No call without a frame at the boundary; a fresh source has read no
      // header, so the second file always reports a change.
      {"file boundary on the tail, audio first",
       [] {
         std::vector<FixturePacket> second = Gop(2, 2, 10);
         second.insert(second.begin(), Audio(200));
         return std::vector<FixtureFile>{File(Gop(2, 2, 0)), File(second)};
       },
       {0, 5000},
       DS_Normal,
       false,
       {{0, 0, 0, 0}, {1, 40, 0, 0}, {10, 5000, 1, 1}, {11, 5040, 0, 0}}},
      {"file boundary, audio first and dropped",
       [] {
         std::vector<FixturePacket> second = Gop(2, 2, 10);
         second.insert(second.begin(), Audio(200));
         return std::vector<FixtureFile>{File(Gop(2, 2, 0)), File(second)};
       },
       {0, 5000},
       DS_Normal,
       true,
       {{0, 0, 0, 0}, {1, 40, 0, 0}, {10, 5000, 0, 1}, {11, 5040, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FixtureFile> files = c.files();
    std::unique_ptr<CFileDataSource> s = Source(files, c.offsets);
    s->SetDropFrameMode(c.mode);
    s->SetDropAudio(c.dropAudio);
    EXPECT_EQ(c.want, ReadAll(*s));
    EXPECT_TRUE(s->EndOfData());
    EXPECT_EQ(-1, Read(*s).id);
  }
}

TEST_F(FrameSourceTest, HeaderFlagFollowsTagAndOsdChangesAfterASeek) {
  struct Case {
    const char* tag2;
    DWORD osd2;
    int flag;
  };
  for (const Case& c : {Case{"H264", 0, 0}, Case{"H264", 0x1000, 1}, Case{"QVM4", 0, 1}}) {
    SCOPED_TRACE(std::string(c.tag2) + " " + std::to_string(c.osd2));
    std::vector<FixturePacket> second = Gop(2, 2, 10);
    second.insert(second.begin(), Audio(300));
    std::vector<FixtureFile> files = {File(Gop(2, 2, 0)), File(second, c.tag2, c.osd2)};
    std::unique_ptr<CFileDataSource> s = Source(files, {0, 1000});
    int32_t t = 0;
    ASSERT_EQ(0, s->Seek(t));     // reads the first file's header
    EXPECT_EQ(1, Read(*s).flag);  // the zero header before it counts as a change
    EXPECT_EQ(0, Read(*s).flag);
    const Got g = Read(*s);
    EXPECT_EQ(10, g.id);
    EXPECT_EQ(1, g.audio);
    EXPECT_EQ(c.flag, g.flag);
  }
}

TEST_F(FrameSourceTest, SeekTable) {
  std::vector<FixtureFile> files = {File(Gop(10, 5, 0)), File(Gop(10, 5, 10))};
  std::unique_ptr<CFileDataSource> s = Source(files, {0, 1000});
  struct Case {
    int32_t to;
    int32_t landed;
    int id;
  };
  for (const Case& c : {Case{-50, 0, 0}, Case{250, 200, 5}, Case{1100, 1000, 10}, Case{1199, 1000, 10},
                        Case{1200, 1200, 15}, Case{99999, 1200, 15}, Case{999, 200, 5}}) {
    SCOPED_TRACE(c.to);
    int32_t t = c.to;
    ASSERT_EQ(0, s->Seek(t));
    EXPECT_EQ(c.landed, t);
    const Got g = Read(*s);
    EXPECT_EQ(c.id, g.id);
    EXPECT_EQ(c.landed, g.time);
  }
  // Past the end, a seek brings the data back.
  while (!s->EndOfData()) Read(*s);
  int32_t t = 0;
  ASSERT_EQ(0, s->Seek(t));
  EXPECT_FALSE(s->EndOfData());
  EXPECT_EQ(0, Read(*s).id);
}

TEST_F(FrameSourceTest, SeekFailures) {
  // Without tail: plays from its start, cannot be sought into.
  std::vector<FixtureFile> files = {File(Gop(3, 3, 0)), File(Gop(3, 3, 10))};
  files[1].tail = false;
  std::unique_ptr<CFileDataSource> s = Source(files, {0, 1000});
  int32_t t = 1500;
  EXPECT_EQ(-1, s->Seek(t));
  EXPECT_EQ(1500, t);
  EXPECT_EQ(0, Read(*s).id);  // nothing moved
  // A file that cannot be opened ends the data.
  ASSERT_EQ(0, remove(s->m_vH264File[1].H264FileName.c_str()));
  s->m_vH264File[1].IFilePointer.clear();
  fclose(s->m_vH264File[1].pH264File);
  s->m_vH264File[1].pH264File = nullptr;
  t = 1500;
  EXPECT_EQ(-2, s->Seek(t));
  EXPECT_TRUE(s->EndOfData());
}

TEST_F(FrameSourceTest, DamagedFilesEndWithoutHarm) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;  // edits the file's bytes
    int frames;                                // whole frames still read
  };
  const std::vector<Case> cases = {
      {"huge payload length", [](std::string& b) { b[64 + 44 + 8 + 3] = '\x7f'; }, 1},
      {"cut inside a payload", [](std::string& b) { b.resize(64 + 44 * 2 + 20); }, 2},
      {"tail count larger than the file",
       [](std::string& b) {
         b[b.size() - 1] = '\x7f';
         b[b.size() - 2] = '\x7f';
       },
       4},
      {"other tag inside the packets", [](std::string& b) { b[64 + 44 * 2] = '\x33'; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FixtureFile> files = {File(Gop(4, 4, 0))};
    std::unique_ptr<CFileDataSource> s = Source(files, {0});
    std::string bytes = vigiltest::ReadFile(s->m_vH264File[0].H264FileName);
    c.damage(bytes);
    vigiltest::WriteFile(s->m_vH264File[0].H264FileName, bytes);
    // The open handle may hold the old bytes in its buffer.
    H264FileInfo& f = s->m_vH264File[0];
    fclose(f.pH264File);
    f.pH264File = fopen(f.H264FileName.c_str(), "rb");
    ASSERT_EQ(0, fseek(f.pH264File, 64, SEEK_SET));
    int frames = 0;
    for (int i = 0; i < 20 && !s->EndOfData(); ++i) frames += Read(*s).id >= 0 ? 1 : 0;
    EXPECT_TRUE(s->EndOfData());
    EXPECT_EQ(c.frames, frames);
    EXPECT_LE(s->m_BufSize, 4u * C264DataSource::kInitialBufSize);
  }
}

TEST_F(FrameSourceTest, NameOfFortyEightCharactersIsCut) {
  std::vector<FixtureFile> files = {File(Gop(2, 1, 0)), File(Gop(2, 1, 10))};
  files[1].name = std::string(48, 'N');
  std::unique_ptr<CFileDataSource> s = Source(files, {0, 100});
  Read(*s);
  Read(*s);
  Read(*s);  // enters the second file
  char name[48];
  DWORD osd = 1;
  s->GetOSDInfo(name, osd);
  EXPECT_EQ(std::string(47, 'N'), std::string(name));
  EXPECT_EQ(0u, osd);
}

// The index's frame rate comes from the file's span; a span that ends at or
// before its start (a clock set back while recording) gives none.
TEST_F(FrameSourceTest, FrameRateFromTheSpanOnlyWhenItEndsAfterItStarts) {
  struct Case {
    const char* name;
    int endSecond;  // the span starts at 10 s
    float want;
  };
  const Case cases[] = {
      {"two seconds", 12, 5.0f},
      {"none", 10, 30.0f},
      {"ends before it starts", 8, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FixtureFile> files = {File(Gop(2, 1, 0))};
    std::unique_ptr<CFileDataSource> s = Source(files, {0});
    H264FileInfo& f = s->m_vH264File[0];
    f.dwTotalFrame = 10;
    f.startDateTime = CDateTime(2024, 3, 1, 12, 0, 10);
    f.endDateTime = CDateTime(2024, 3, 1, 12, 0, c.endSecond);
    s->ParseH264File(0);
    ASSERT_FALSE(f.IFilePointer.empty());
    EXPECT_FLOAT_EQ(c.want, s->GetFrameRate());
  }
}

}  // namespace
