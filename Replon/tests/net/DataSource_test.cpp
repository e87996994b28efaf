// The player's file sources over small record files in the store's layout
// (the playback server tests' fixture writer): order, times, seeks, drop
// modes and damaged files.
#include "Replon/net/DataSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientkit/platform/CodePage.h"
#include "servers/QvppTestSupport.h"
#include "support/ClientTestRoot.h"

using qvpptest::Bytes;
using qvpptest::FixtureFile;
using qvpptest::FixturePacket;
using qvpptest::Gop;
using qvpptest::Payload;

namespace {

struct Frame {
  int rc;
  FrameDesc desc;
  std::vector<int32_t> times;
  Bytes bytes;
  WORD firstType() const { return bytes.size() >= 4 ? static_cast<WORD>(bytes[2] | bytes[3] << 8) : 0xFFFF; }
  int firstPayload() const {  // the number Payload() put in the video packet
    int n = -1;
    if (bytes.size() >= 16) memcpy(&n, &bytes[bytes.size() - 32], 4);
    return n;
  }
};

class FileSourceTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) { return m_root.Dir() + "/" + name; }

  std::string Write(const std::string& name, FixtureFile& f) {
    const std::string p = Path(name);
    EXPECT_TRUE(f.Write(p));
    return p;
  }
  static void WriteBytes(const std::string& p, const Bytes& b) {
    ASSERT_TRUE(vigiltest::WriteFile(p, std::string(b.begin(), b.end())));
  }

  // A source over the files as the engine opens them: the list, then the
  // first file's header.
  std::unique_ptr<replon::CFileDataSource> Open(const std::vector<std::pair<std::string, int32_t>>& files,
                                                const std::string& tag = "H264") {
    auto s = replon::CFileDataSource::CreateForTag(tag);
    EXPECT_TRUE(s);
    for (const auto& f : files) s->AddFile(f.first, fopen(f.first.c_str(), "rb"), f.second);
    s->ReadHeader(0);
    return s;
  }

  static Frame Next(replon::C264DataSource& s) {
    Frame f;
    f.rc = s.ReadNextFrame(&f.desc, f.times);
    if (f.rc == replon::kFrameRead) f.bytes.assign(s.SourceBuf(), s.SourceBuf() + f.desc.lSize);
    return f;
  }

  // Every frame until the end (bounded), as (time, payload number).
  static std::vector<std::pair<int32_t, int>> Drain(replon::C264DataSource& s, int limit = 500) {
    std::vector<std::pair<int32_t, int>> out;
    for (int i = 0; i < limit && !s.EndOfData(); ++i) {
      Frame f = Next(s);
      if (f.rc == replon::kFrameRead) out.push_back({f.desc.lTimeStamp, f.firstPayload()});
    }
    return out;
  }

  clienttest::CClientTestRoot m_root;
};

TEST_F(FileSourceTest, ThreeFilesPlayInOrderWithContinuingTimes) {
  std::vector<std::pair<std::string, int32_t>> files;
  for (int k = 0; k < 3; ++k) {
    FixtureFile f;
    // The first packet's delta counts from the previous file's last: the
    // file's own times (and its index) start at its first frame.
    f.packets = Gop(10, 5, 100 * k, 40);
    files.push_back({Write("f" + std::to_string(k), f), 10000 * k});
  }
  auto s = Open(files);
  const auto got = Drain(*s);
  ASSERT_EQ(got.size(), 30u);
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 10; ++j) {
      EXPECT_EQ(got[10 * k + j].first, 10000 * k + 40 * j) << k << "/" << j;
      EXPECT_EQ(got[10 * k + j].second, 100 * k + j);
    }
  }
  EXPECT_TRUE(s->EndOfData());
  Frame after = Next(*s);
  EXPECT_EQ(after.rc, replon::kFrameNone);
}

TEST_F(FileSourceTest, SeekLandsOnTheIFrameAndItsTime) {
  FixtureFile a, b;
  a.packets = Gop(20, 5, 0);  // I-frames at 0, 200, 400, 600 ms
  b.packets = Gop(20, 5, 100);
  auto s = Open({{Write("a", a), 0}, {Write("b", b), 5000}});
  struct Case {
    int32_t target, reached, firstPayload;
  } cases[] = {
      {450, 400, 10},     // the I-frame before the first later one
      {10, 0, 0},         // before the second I-frame: I-frame 0
      {-1, 0, 0},         // before every file: file 0, I-frame 0
      {4000, 600, 15},    // past the file's last I-frame
      {5000, 5000, 100},  // the second file from its start
      {5210, 5200, 105},
  };
  for (const Case& c : cases) {
    int32_t t = c.target;
    ASSERT_TRUE(s->Seek(t)) << c.target;
    EXPECT_EQ(t, c.reached) << c.target;
    Frame f = Next(*s);
    ASSERT_EQ(f.rc, replon::kFrameRead);
    // No delta on the first frame: exactly the I-frame's time.
    EXPECT_EQ(f.desc.lTimeStamp, c.reached) << c.target;
    EXPECT_EQ(f.firstPayload(), c.firstPayload) << c.target;
    EXPECT_EQ(f.firstType(), kPACKET_TYPE_I);
    Frame g = Next(*s);
    EXPECT_EQ(g.desc.lTimeStamp, c.reached + 40) << c.target;
  }
}

TEST_F(FileSourceTest, DropAudioKeepsOnlyTheVideoPacket) {
  FixtureFile f;
  f.packets = {{kPACKET_TYPE_AUDIO, 0, Payload(90, 20)}, {kPACKET_TYPE_AG711_ALAW, 0, Payload(91, 20)}};
  for (const FixturePacket& p : Gop(5, 5, 0, 0)) f.packets.push_back(p);
  const std::string p = Write("a", f);
  for (bool drop : {false, true}) {
    auto s = Open({{p, 0}});
    s->SetDropAudio(drop);
    Frame fr = Next(*s);
    ASSERT_EQ(fr.rc, replon::kFrameRead);
    EXPECT_EQ(fr.desc.nVideoFrame, 1);
    EXPECT_EQ(fr.desc.nAudioFrame, drop ? 0 : 2);
    EXPECT_EQ(fr.desc.lSize, drop ? 12 + 32 : 3 * 12 + 20 + 20 + 32);
    EXPECT_EQ(fr.firstType(), drop ? kPACKET_TYPE_I : kPACKET_TYPE_AUDIO);
    EXPECT_EQ(fr.times, std::vector<int32_t>{0});
  }
}

TEST_F(FileSourceTest, DropBPGivesOnlyIndexedIFrames) {
  FixtureFile a, b;
  a.packets = Gop(20, 5, 0, 0);
  b.packets = Gop(10, 5, 100, 0);
  auto s = Open({{Write("a", a), 0}, {Write("b", b), 5000}});
  s->SetDropFrameMode(DS_DropBP);
  std::vector<std::pair<int32_t, int>> got = Drain(*s);
  // Each jump takes the first I-frame after the running time; the next
  // file starts at its first.
  const std::vector<std::pair<int32_t, int>> want = {{200, 5}, {400, 10}, {600, 15}, {5000, 100}, {5200, 105}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(s->EndOfData());
}

// Key pictures of three slices, each an I-frame packet the index names,
// the later two stamped after the first as a camera hands them over: a
// jump to the next I-frame lands on a picture's first slice, never inside
// the picture it stands in.
TEST_F(FileSourceTest, AJumpLandsOnAKeyPicturesFirstSlice) {
  const auto slice = [](int n, bool first) {
    Bytes b = {0, 0, 0, 1, 0x65, static_cast<BYTE>(first ? 0x88 : 0x40), 0x84};
    const Bytes more = Payload(n, 24);
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };
  FixtureFile f;
  for (int k = 0; k < 3; ++k) {
    f.packets.push_back({kPACKET_TYPE_I, k == 0 ? 0u : 40u, slice(10 * k, true)});
    f.packets.push_back({kPACKET_TYPE_I, 3, slice(10 * k + 1, false)});
    f.packets.push_back({kPACKET_TYPE_I, 3, slice(10 * k + 2, false)});
    f.packets.push_back({kPACKET_TYPE_P, 40, Payload(10 * k + 3, 24)});
  }
  auto s = Open({{Write("sliced", f), 0}});
  s->SetDropFrameMode(DS_DropBP);
  std::vector<int> firstMb;
  for (int i = 0; i < 20 && !s->EndOfData(); ++i) {
    Frame fr = Next(*s);
    if (fr.rc == replon::kFrameRead && fr.bytes.size() > 17) firstMb.push_back(fr.bytes[12 + 5]);
  }
  EXPECT_EQ(firstMb, (std::vector<int>{0x88, 0x88})) << "the key pictures after the first, each at its first slice";
}

TEST_F(FileSourceTest, DamagedTagOrCutPacketResumesAtTheNextIFrame) {
  // A damaged tag in the middle of a group: on at the next I-frame.
  {
    FixtureFile f;
    f.packets = Gop(15, 5, 0, 0);
    Bytes b = f.Build();
    b[f.positions[7]] = 0x00;
    const std::string p = Path("tag");
    WriteBytes(p, b);
    auto s = Open({{p, 0}});
    std::vector<int> payloads;
    for (auto& fr : Drain(*s)) payloads.push_back(fr.second);
    EXPECT_EQ(payloads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14}));
  }
  // A file cut inside its last packet has lost its tail too: the next file
  // follows from its first I-frame.
  {
    FixtureFile f, g;
    f.packets = Gop(8, 4, 0, 0);
    g.packets = Gop(3, 3, 50, 0);
    Bytes b = f.Build();
    b.resize(f.positions[7] + 12 + 5);
    const std::string p = Path("cut");
    WriteBytes(p, b);
    auto s = Open({{p, 0}, {Write("g", g), 3000}});
    const auto got = Drain(*s);
    std::vector<int> payloads;
    for (auto& fr : got) payloads.push_back(fr.second);
    EXPECT_EQ(payloads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 50, 51, 52}));
    EXPECT_EQ(got[7].first, 3000);
  }
}

TEST_F(FileSourceTest, FileWithoutIndexCannotBeSoughtAndTheNextFollows) {
  FixtureFile a, b;
  a.tail = false;
  a.packets = Gop(6, 3, 0, 0);
  b.packets = Gop(6, 3, 100, 0);
  auto s = Open({{Write("a", a), 0}, {Write("b", b), 1000}});
  int32_t t = 100;
  EXPECT_FALSE(s->Seek(t));
  const auto got = Drain(*s);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[0].second, 0);
  EXPECT_EQ(got[6], (std::pair<int32_t, int>{1000, 100}));
}

TEST_F(FileSourceTest, VivoFilesReadFortyBytePacketHeaders) {
  FixtureFile f;
  f.tag = "VIVO";
  f.vivo = true;
  f.name = "Door";
  f.osd = 0x2800;  // interlaced, ceiling mount
  f.packets = {{8, 0, Payload(70, 24)}};
  for (const FixturePacket& p : Gop(10, 5, 0, 0)) f.packets.push_back(p);
  auto s = Open({{Write("v", f), 0}}, "VIVO");
  EXPECT_TRUE(s->IsIPCamera());
  std::string name;
  DWORD osd = 0;
  s->GetOSDInfo(name, osd);
  EXPECT_EQ(name, "Door");
  EXPECT_TRUE(s->IsInterlaced());
  int pos = -1;
  EXPECT_TRUE(s->GetImmerVisionCameraPosition(pos));
  EXPECT_EQ(pos, 1);
  Frame first = Next(*s);
  ASSERT_EQ(first.rc, replon::kFrameRead);
  EXPECT_EQ(first.desc.nAudioFrame, 1);
  EXPECT_EQ(first.desc.lSize, 40 + 24 + 40 + 32);
  EXPECT_EQ(first.firstPayload(), 0);
  EXPECT_EQ(Drain(*s).size(), 9u);
  int32_t t = 250;
  ASSERT_TRUE(s->Seek(t));
  EXPECT_EQ(t, 200);
  EXPECT_EQ(Next(*s).firstPayload(), 5);
  s->ParseH264File2(0);
  EXPECT_EQ(s->m_vH264File[0].dwTotalFrame, 10u);
}

TEST_F(FileSourceTest, ParseH264File2CountsFramesAndRate) {
  FixtureFile f;
  f.packets = Gop(20, 5, 0, 40);
  f.packets.insert(f.packets.begin() + 3, FixturePacket{kPACKET_TYPE_AUDIO, 200, Payload(99, 16)});
  auto s = Open({{Write("a", f), 0}});
  s->ParseH264File2(0);
  EXPECT_EQ(s->m_vH264File[0].dwTotalFrame, 20u);
  // 20 video frames over the deltas of all packets: 20 x 40 + 200 ms.
  EXPECT_FLOAT_EQ(s->m_vH264File[0].fFrameRate, 20.0f);
  EXPECT_EQ(s->m_vH264File[0].IFilePointer.size(), 4u);
}

TEST_F(FileSourceTest, TagChoosesTheSource) {
  EXPECT_TRUE(dynamic_cast<replon::CM4FileDataSource*>(replon::CFileDataSource::CreateForTag("ZYLO").get()));
  EXPECT_TRUE(dynamic_cast<replon::CVivoFileDataSource*>(replon::CFileDataSource::CreateForTag("VIVO").get()));
  for (const char* t : {"H264", "QVM4", "MXPG", "M4NP", "QVMJ"}) {
    EXPECT_TRUE(dynamic_cast<replon::CIPM4FileDataSource*>(replon::CFileDataSource::CreateForTag(t).get())) << t;
  }
  EXPECT_FALSE(replon::CFileDataSource::CreateForTag("ABCD"));
  EXPECT_FALSE(replon::CFileDataSource::CreateForTag(""));
}

TEST_F(FileSourceTest, CameraIdComesFromAWellFormedTailBlock) {
  FixtureFile f;
  f.packets = Gop(5, 5, 0, 0);
  Bytes b = f.Build();
  // The camera-id block's value: 56 + 8 bytes into the tail (after the
  // end-of-packets mark, the digest and the status blocks).
  const size_t tail = b.size() - 4 - 8 - 76;
  const size_t value = tail + 56 + 8;
  DWORD id = 7;
  memcpy(&b[value], &id, 4);
  WriteBytes(Path("id"), b);
  int got = 0;
  Open({{Path("id"), 0}})->GetCameraID(got);
  EXPECT_EQ(got, 7);
  b[value - 4] = 9;  // the block's size field damaged
  WriteBytes(Path("bad"), b);
  Open({{Path("bad"), 0}})->GetCameraID(got);
  EXPECT_EQ(got, -2);
}

TEST_F(FileSourceTest, Utf8NameMarkedNIsConverted) {
  FixtureFile f;
  f.packets = Gop(1, 1, 0, 0);
  Bytes b = f.Build();
  const char utf8[] = "Caf\xc3\xa9";
  memset(&b[16], 0, 48);
  memcpy(&b[16], utf8, strlen(utf8));
  b[16 + 47] = 'N';
  WriteBytes(Path("n"), b);
  std::string name;
  DWORD osd = 0;
  Open({{Path("n"), 0}})->GetOSDInfo(name, osd);
  std::string want;
  ASSERT_TRUE(clientkit::Utf8ToCodePage(clientkit::AnsiCodePage(), utf8, want));
  EXPECT_EQ(name, want);
}

TEST_F(FileSourceTest, BufferGrowsForALargePayloadButNotPastSixteenMiB) {
  FixtureFile f;
  f.packets = Gop(6, 3, 0, 0);
  f.packets[1].payload = Payload(1, 600 * 1024);
  f.packets[4].payload = Payload(4, 16u * 1024 * 1024);  // with its header, past the cap
  auto s = Open({{Write("big", f), 0}});
  std::vector<int> payloads;
  std::vector<int32_t> sizes;
  for (int i = 0; i < 20 && !s->EndOfData(); ++i) {
    Frame fr = Next(*s);
    if (fr.rc != replon::kFrameRead) continue;
    int n;
    memcpy(&n, &fr.bytes[12], 4);
    payloads.push_back(n);
    sizes.push_back(fr.desc.lSize);
  }
  // The 600 KiB frame whole (the buffer doubled to 1 MiB); the oversized
  // one is a cut packet: on at the next I-frame, which is past it here.
  EXPECT_EQ(payloads, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(sizes[1], 12 + 600 * 1024);
  EXPECT_EQ(s->SourceBufSize(), 1024u * 1024);
  EXPECT_TRUE(s->EndOfData());
}

// Damaged and odd files: the source skips to the next I-frame or file, or
// ends; it never allocates at an announced size and never overruns.
TEST_F(FileSourceTest, BadInputSkipsOrEnds) {
  FixtureFile good;
  good.packets = Gop(3, 3, 500, 0);
  const std::string g = Write("good", good);

  // An announced payload of 2 GiB in the first group.
  FixtureFile big;
  big.packets = Gop(6, 3, 0, 0);
  Bytes b = big.Build();
  const DWORD huge = 0x7FFFFFF0;
  memcpy(&b[big.positions[1] + 8], &huge, 4);
  WriteBytes(Path("big"), b);
  {
    auto s = Open({{Path("big"), 0}, {g, 1000}});
    std::vector<int> payloads;
    for (auto& fr : Drain(*s)) payloads.push_back(fr.second);
    EXPECT_EQ(payloads, (std::vector<int>{0, 3, 4, 5, 500, 501, 502}));
    EXPECT_LE(s->SourceBufSize(), replon::C264DataSource::kInitialBufSize);
  }
  // A zero-filled file, a missing one and a cut header: the good file plays.
  WriteBytes(Path("zero"), Bytes(4096, 0));
  WriteBytes(Path("short"), Bytes{'H', '2', '6'});
  {
    auto s = Open({{Path("zero"), 0}, {Path("missing"), 100}, {Path("short"), 200}, {g, 1000}});
    std::vector<int> payloads;
    for (auto& fr : Drain(*s)) payloads.push_back(fr.second);
    EXPECT_EQ(payloads, (std::vector<int>{500, 501, 502}));
    int32_t t = 50;
    EXPECT_FALSE(s->Seek(t));
  }
  // A tail count past the file and an index out of order: no index.
  for (int kind = 0; kind < 2; ++kind) {
    FixtureFile f;
    f.packets = Gop(9, 3, 0, 0);
    Bytes c = f.Build();
    if (kind == 0) {
      const DWORD n = 0x10000000;
      memcpy(&c[c.size() - 4], &n, 4);
    } else {
      // Swap the first two entries' positions.
      const size_t idx = c.size() - 4 - 3 * 8;
      std::swap_ranges(c.begin() + idx, c.begin() + idx + 4, c.begin() + idx + 8);
    }
    WriteBytes(Path("idx"), c);
    auto s = Open({{Path("idx"), 0}});
    int32_t t = 150;
    EXPECT_FALSE(s->Seek(t)) << kind;
    EXPECT_EQ(Drain(*s).size(), 9u) << kind;
  }
}

}  // namespace
