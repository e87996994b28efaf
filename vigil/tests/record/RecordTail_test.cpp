// Record file bytes: tails, both loaders, the digest, the stream reader,
// and files cut or damaged anywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/QvMD5.h"
#include "formats/QvFileStream.h"
#include "formats/QvFileTail.h"
#include "record/RecordDigest.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordFileWrite.h"
#include "record/RecordFileWriter.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace {

using Bytes = std::vector<BYTE>;

// The conversion goes by iterator range in both helpers, so zero bytes inside a record file
// survive the trip through std::string.
Bytes ReadAll(const std::string& path) {
  const std::string s = vigiltest::ReadFile(path);
  return Bytes(s.begin(), s.end());
}

void WriteAll(const std::string& path, const Bytes& b) { vigiltest::WriteFile(path, std::string(b.begin(), b.end())); }

// The MD5 context is only initialised and never fed, so the digest inside this tail belongs to no
// real file. These tails serve to check sizes and offsets, not CheckRecordDigest.
Bytes TailOf(const std::vector<IFrameInfo>& index, DWORD camId = 7) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  return BuildRecordTail(&ctx, kRecordStatusLive, camId, index);
}

// A record file of header, I, P, audio, P, I, P written by the writer.
std::string WriteSample(const std::string& dir, DWORD camId = 12) {
  const std::string path = dir + "/sample.dat";
  CRecordFileWriter w;
  // gtest's ASSERT macros return without a value and so cannot be used in a function that returns
  // a string. A failure here is recorded and the helper carries on.
  EXPECT_TRUE(w.Create(path.c_str()));
  const Bytes header = recordtest::StreamHeader("QVMJ");
  w.Write(header.data(), header.size());
  w.EndPacket();
  std::vector<IFrameInfo> index;
  const PacketType types[] = {kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_AG711,
                              kPACKET_TYPE_P, kPACKET_TYPE_I, kPACKET_TYPE_P};
  DWORD time = 0;
  uint32_t seq = 0;
  // Each packet takes 44 bytes: a 12-byte header, then 8 bytes of channel and sequence, 20 of
  // filler and 4 of CRC. With the 64-byte stream header the packets end at 328, and the tail with
  // two index entries adds 96, for a file of 424 bytes.
  for (PacketType t : types) {
    const bool video = IsVideoPacketType(t);
    const DWORD delta = video ? 40 : 0;
    // Index times count from the first I-frame, so that packet's own delta is left out. Audio adds
    // nothing. The video packets get times 0, 40, 80, 120 and 160, and the second I-frame is the
    // one at 120.
    if (video && seq > 0) time += delta;
    // The position must be taken before the packet is written, since it is the offset of the
    // packet's header. The first I-frame gets 64; the second follows four packets of 44 bytes and
    // gets 240.
    if (IsIFramePacketType(t)) index.push_back(IFrameInfo{w.Size(), time});
    recordtest::SyntheticPacket p = recordtest::MakePacket(0, seq++, t, delta, 20);
    w.Write(p.header, 12);
    w.Write(p.payload.data(), p.payload.size());
    w.EndPacket();
  }
  EXPECT_TRUE(w.Close(kRecordStatusLive, camId, index));
  return path;
}

// The fixed part of a tail is 76 bytes: the end mark at 0, the encryption block at 4, the status
// block at 36 and the camera id block at 56. An index adds 8 bytes per entry plus a 4-byte count
// at the very end, so three entries make 76 + 24 + 4 = 104.
TEST(RecordTailTest, WriterTailsHaveTheirSizesAndPlaces) {
  struct Case {
    std::vector<IFrameInfo> index;
    int length;
  } cases[] = {
      {{{64, 0}, {5000, 2000}, {9000, 4000}}, 104},
      {{{64, 0}, {150000, 2000}}, 96},
      {{}, 76},
  };
  for (const Case& c : cases) {
    const Bytes tail = TailOf(c.index);
    // This has to be an ASSERT, because the checks below index the tail at offsets that exist only
    // when the size is right.
    ASSERT_EQ(static_cast<size_t>(c.length), tail.size());
    EXPECT_EQ(kTailEndMark, RecordReadDword(tail.data()));
    EXPECT_EQ(kTailTypeEncryption, RecordReadDword(&tail[4]));
    EXPECT_EQ(kTailTypeStatus, RecordReadDword(&tail[36]));
    EXPECT_EQ(kTailTypeCameraID, RecordReadDword(&tail[56]));
    // Without an index no count is written either. The last DWORD is then the end mark value that
    // closes the fixed part, and a reader coming from the end can tell the two layouts apart by
    // it.
    if (c.index.empty()) {
      EXPECT_EQ(kTailEndMark, RecordReadDword(&tail[tail.size() - 4]));
      continue;
    }
    const size_t n = c.index.size();
    EXPECT_EQ(n, RecordReadDword(&tail[tail.size() - 4]));
    EXPECT_EQ(kTailEndMark, RecordReadDword(&tail[tail.size() - 8 - 8 * n]));  // just before the index
    EXPECT_EQ(c.index[0].pos, RecordReadDword(&tail[76]));
  }
}

TEST(RecordTailTest, CameraIdsAreReadAsSignedDecimals) {
  EXPECT_EQ(12u, RecordCameraID("12"));
  // A negative id is kept as its 32-bit two's complement, so -5 becomes 2^32 - 5. Text without
  // leading digits and a null pointer both give 0, and reading stops at the first character that
  // is no digit.
  EXPECT_EQ(0xFFFFFFFBu, RecordCameraID("-5"));
  EXPECT_EQ(0u, RecordCameraID("abc"));
  EXPECT_EQ(7u, RecordCameraID("7x"));
  EXPECT_EQ(0u, RecordCameraID(nullptr));
}

// The digest is MD5 of the file with its digest bytes zeroed followed by the
// key block, XORed with the mask: computed independently by python.
TEST(RecordTailTest, DigestMatchesAnIndependentComputationAndCoversEveryByte) {
  vigiltest::CTestRoot root;
  if (!vigiltest::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string path = WriteSample(root.Dir());
  const Bytes file = ReadAll(path);
  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile(path.c_str(), scan));
  // The tail starts at packetsEnd. The digest lies behind the 4-byte end mark and the first 8
  // bytes of the encryption block.
  const size_t digestAt = scan.packetsEnd + 4 + 8;
  // Key and mask are pasted into the script as decimal lists. The comma after the last number is
  // legal in a Python list.
  std::ostringstream key, mask;
  for (int i = 0; i < 16; ++i) {
    key << static_cast<int>(qv::MD5::kDefaultKeyBlock[i]) << ",";
    mask << static_cast<int>(qv::MD5::kDefaultMask[i]) << ",";
  }
  const std::string script = root.Dir() + "/digest.py";
  vigiltest::WriteFile(script,
                       "import hashlib,sys\n"
                       "b=bytearray(open(sys.argv[1],'rb').read()); at=int(sys.argv[2])\n"
                       "b[at:at+16]=bytes(16)\n"
                       "d=hashlib.md5(bytes(b)+bytes([" +
                           key.str() +
                           "])).digest()\n"
                           "print(bytes(x^y for x,y in zip(d,bytes([" +
                           mask.str() + "]))).hex())\n");
  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("python3 '" + script + "' '" + path + "' " + std::to_string(digestAt), &out));
  std::string stored;
  char hex[3];
  for (size_t i = 0; i < 16; ++i) {
    // Two lower-case digits per byte match what Python's hex() prints; the newline added in the
    // comparison is the one print() appends.
    snprintf(hex, sizeof(hex), "%02x", file[digestAt + i]);
    stored += hex;
  }
  EXPECT_EQ(stored + "\n", out);
  EXPECT_TRUE(CheckRecordDigest(path.c_str()));

  // Any other byte changed breaks the digest; the digest bytes themselves do not take part.
  const std::string copy = root.Dir() + "/changed.dat";
  // One bit is flipped in a fresh copy each time, so every failure is due to a single byte. The
  // expectation is on the result of the whole file check, whichever finding reports the damage.
  for (size_t i = 0; i < file.size(); ++i) {
    Bytes changed = file;
    changed[i] ^= 0x01;
    WriteAll(copy, changed);
    const bool inDigest = i >= digestAt && i < digestAt + 16;
    if (inDigest) continue;
    std::vector<std::string> findings;
    EXPECT_FALSE(CheckRecordFile(copy.c_str(), findings)) << "byte " << i;
  }
}

namespace digesttest {

// The seed is advanced in place, so successive calls continue one repeatable sequence instead of
// giving the same bytes again. Bits 16 to 23 are used because the low bits of such a generator
// repeat after short periods.
Bytes Noise(size_t n, unsigned& seed) {
  Bytes b(n);
  for (BYTE& c : b) c = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

// The context comes by value, so MD5Final pads and finishes a copy and the caller's state stays as
// it was. The length 16 is passed explicitly because a digest may contain zero bytes.
std::string Finish(qv::MD5_CTX ctx) {
  BYTE d[16];
  qv::MD5::MD5Final(d, &ctx);
  return std::string(reinterpret_cast<const char*>(d), 16);
}

}  // namespace digesttest

// The fast digest hands over a state that finishes to the same bytes as the
// portable one, whatever the pieces and wherever the last block stops, alone
// and with up to nine files sharing the lanes, their pieces interleaved.
TEST(RecordTailTest, FastDigestFinishesLikeThePortableOne) {
  // The short lengths sit around MD5's padding limits. Padding needs one byte plus an 8-byte
  // length, so 55 bytes still finish in one 64-byte block while 56 need a second. The case 3, 61
  // fills a block exactly from two pieces, and the empty case finishes a digest that was never
  // updated.
  const std::vector<std::vector<size_t>> cases = {{},
                                                  {1},
                                                  {55},
                                                  {56},
                                                  {63},
                                                  {64},
                                                  {65},
                                                  {3, 61, 64, 1},
                                                  {100000, 7, 33},
                                                  {64 * 1024, 64 * 1024 + 5},
                                                  {40000, 40000, 40000, 40000, 40000, 40000, 40000, 40000, 17},
                                                  {300000, 1, 70000},
                                                  {10, 5000, 3, 4095, 4096, 70001}};
  for (bool taking : {false, true}) {
    for (size_t files : {1, 2, 8, 9}) {
      for (const std::vector<size_t>& pieces : cases) {
        std::vector<std::unique_ptr<CRecordDigest>> fast;
        std::vector<qv::MD5_CTX> slow(files);
        for (size_t f = 0; f < files; ++f) {
          fast.emplace_back(new CRecordDigest);
          qv::MD5::MD5Init(&slow[f]);
        }
        unsigned seed = 1;
        size_t k = 0;
        for (size_t n : pieces) {
          ++k;
          // Every file gets its piece k before any file gets piece k + 1. The piece is n + (f *
          // 4099) % (n + 1) bytes long: file 0 gets exactly n, and for n = 64 file 1 gets 64 + 4 =
          // 68.
          for (size_t f = 0; f < files; ++f) {
            // Files of one case differ in length, so lanes run dry apart.
            Bytes b = digesttest::Noise(n + f * 4099 % (n + 1), seed);
            // The portable digest must read the piece first, since Take leaves the vector empty.
            qv::MD5::MD5Update(&slow[f], b.data(), static_cast<unsigned>(b.size()));
            // Every other piece of every other file is handed over, not copied.
            if (taking && (k + f) % 2 == 1) {
              // With k starting at 1, even-numbered files hand over pieces 1, 3, 5 and
              // odd-numbered ones pieces 2, 4, 6. Each digest therefore sees taken and copied
              // pieces in turn.
              fast[f]->Take(b);
              EXPECT_TRUE(b.empty());
            } else {
              // The vector is destroyed at the end of this pass, so Update may not keep a pointer
              // into it for blocks that are hashed later.
              fast[f]->Update(b.data(), b.size());
            }
          }
        }
        for (size_t f = 0; f < files; ++f) {
          // The files are finished one after another, so asking for one file's state must not
          // disturb the digests still open behind it.
          EXPECT_EQ(digesttest::Finish(slow[f]), digesttest::Finish(fast[f]->Context()))
              << files << " files, pieces " << pieces.size() << ", file " << f << (taking ? ", taking" : "");
        }
      }
    }
  }
}

// Nine writers at once, packets across the buffer's edges and frames larger
// than it, one packet taken back part way in each file: every file checks,
// its digest covering exactly the bytes in it.
TEST(RecordTailTest, WritersSharingTheLanesWriteFilesThatCheck) {
  vigiltest::CTestRoot root;
  constexpr int kFiles = 9;
  std::vector<std::unique_ptr<CRecordFileWriter>> writers;
  std::vector<std::vector<IFrameInfo>> index(kFiles);
  const Bytes header = recordtest::StreamHeader("QVMJ");
  for (int f = 0; f < kFiles; ++f) {
    writers.emplace_back(new CRecordFileWriter);
    const std::string path = root.Dir() + "/w" + std::to_string(f) + ".dat";
    ASSERT_TRUE(writers[f]->Create(path.c_str()));
    ASSERT_TRUE(writers[f]->Write(header.data(), header.size()));
    writers[f]->EndPacket();
  }
  // MakePacket adds 12 bytes of channel, sequence and CRC to these sizes. The entry 64 * 1024 - 12
  // thus gives file 0 a payload of exactly 65536 bytes.
  const size_t sizes[] = {20, 40000, 65000, 70000, 1, 150000, 3001, 64 * 1024 - 12, 64 * 1024, 9000};
  uint32_t seq = 0;
  for (int round = 0; round < 12; ++round) {
    for (int f = 0; f < kFiles; ++f) {
      CRecordFileWriter& w = *writers[f];
      // The extra 17 bytes per file number keep the files at different offsets even when they draw
      // the same size.
      const size_t size = sizes[(round + f) % 10] + static_cast<size_t>(f) * 17;
      // Every file opens with an I-frame. After that file 0 has them in rounds 4 and 8, file 1 in
      // rounds 3, 7 and 11.
      const bool iframe = round == 0 || (round + f) % 4 == 0;
      const PacketType type = iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P;
      // The time is the sum of the deltas so far, 40 for each round after the first. The extra
      // packets of round 5 carry a delta of 0 so that this stays true.
      if (iframe) index[f].push_back(IFrameInfo{w.Size(), static_cast<DWORD>(round * 40)});
      recordtest::SyntheticPacket p = recordtest::MakePacket(0, seq++, type, round > 0 ? 40 : 0, size);
      ASSERT_TRUE(w.Write(p.header, 12));
      ASSERT_TRUE(w.Write(p.payload.data(), p.payload.size()));
      w.EndPacket();
      if (round == 5) {
        // A packet whose source failed part way is taken back; the large
        // frame before it left the buffer empty, so all of it is still there.
        recordtest::SyntheticPacket big = recordtest::MakePacket(0, seq++, kPACKET_TYPE_P, 0, 70000);
        ASSERT_TRUE(w.Write(big.header, 12));
        ASSERT_TRUE(w.Write(big.payload.data(), big.payload.size()));
        w.EndPacket();
        recordtest::SyntheticPacket cut = recordtest::MakePacket(0, seq++, kPACKET_TYPE_P, 0, 1000);
        ASSERT_TRUE(w.Write(cut.header, 12));
        ASSERT_TRUE(w.Write(cut.payload.data(), 500));
        // The packet is dropped before any EndPacket has closed it. Its 12 + 500 bytes must vanish
        // from the file, from Size() and from the digest, or the index entries recorded in later
        // rounds would point 512 bytes too far.
        ASSERT_TRUE(w.DropPartial());
      }
    }
  }
  for (int f = 0; f < kFiles; ++f) {
    const std::string path = writers[f]->Path();
    // Closing happens one file at a time while the later writers are still open, so a digest has
    // to finish correctly with others unfinished.
    ASSERT_TRUE(writers[f]->Close(kRecordStatusLive, 12, index[f]));
    std::vector<std::string> findings;
    EXPECT_TRUE(CheckRecordFile(path.c_str(), findings)) << "file " << f;
    EXPECT_TRUE(findings.empty()) << "file " << f << ": " << (findings.empty() ? "" : findings[0]);
  }
}

// Writers on their own threads share the lanes; each digest stays its own,
// and a digest started over or destroyed while its blocks wait leaves none
// behind in the lanes.
TEST(RecordTailTest, FastDigestsOfManyThreadsStayTheirOwn) {
  constexpr int kThreads = 6;
  std::vector<std::string> got(kThreads), want(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got, &want] {
      // Each thread hashes different data, so blocks credited to another thread's digest would
      // change the result.
      unsigned seed = 77 + t;
      {
        // This digest is destroyed without its state ever being asked for, with whatever blocks it
        // still has waiting.
        CRecordDigest dropped;
        const Bytes b = digesttest::Noise(70000, seed);
        dropped.Update(b.data(), b.size());
      }
      CRecordDigest fast;
      const Bytes junk = digesttest::Noise(90000, seed);
      fast.Update(junk.data(), junk.size());
      // Start must forget the 90000 bytes above, including any not yet hashed. The portable digest
      // never sees them.
      fast.Start();
      qv::MD5_CTX slow;
      qv::MD5::MD5Init(&slow);
      for (int i = 0; i < 60; ++i) {
        // Lengths run from 5000 to 5000 + 977 * 39 = 43103 bytes, and each thread begins at a
        // different point of that cycle.
        const Bytes b = digesttest::Noise(5000 + 977 * ((i + t) % 40), seed);
        fast.Update(b.data(), b.size());
        qv::MD5::MD5Update(&slow, b.data(), static_cast<unsigned>(b.size()));
      }
      // No lock is needed: the vectors have their full size before the threads start, each thread
      // writes only its own element, and the main thread reads after the joins.
      got[t] = digesttest::Finish(fast.Context());
      want[t] = digesttest::Finish(slow);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(want[t], got[t]) << "thread " << t;
}

// Every vector unit this processor has runs the lanes to the chaining
// values of one lane at a time, whatever the lanes' count.
TEST(RecordTailTest, EveryVectorUnitRunsLanesLikeOneAtATime) {
  constexpr size_t kBlocks = 37;
  std::vector<Bytes> data;
  unsigned seed = 5;
  for (int l = 0; l < 17; ++l) data.push_back(digesttest::Noise(kBlocks * 64, seed));
  const std::vector<CRecordDigest::Unit> units = {CRecordDigest::Unit::kAvx2, CRecordDigest::Unit::kAvx512};
  // A 256-bit register holds eight 32-bit lanes and a 512-bit one sixteen. The counts cover partly
  // filled vectors, a full one, and 9 and 17, which leave one lane over.
  for (int count : {2, 3, 8, 9, 17}) {
    std::vector<CRecordDigest::Lane> want(count);
    for (int l = 0; l < count; ++l) {
      // The starting state is MD5's usual one with the lane number added to the first word, so
      // lanes that got swapped would show. The block count starts at 3 and not at 0, so a run has
      // to continue a count already begun.
      want[l] = CRecordDigest::Lane{{0x67452301u + l, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, 3};
      CRecordDigest::Lane* lane = &want[l];
      const unsigned char* d = data[l].data();
      CRecordDigest::RunBlocks(&lane, &d, 1, kBlocks, CRecordDigest::Unit::kOneLane);
    }
    for (CRecordDigest::Unit unit : units) {
      // The comparison relies on the enumerators being ordered by capability. Running a unit the
      // processor lacks would end the test with an illegal instruction.
      if (unit > CRecordDigest::BestUnit()) continue;
      std::vector<CRecordDigest::Lane> got(count);
      std::vector<CRecordDigest::Lane*> lanes;
      std::vector<const unsigned char*> from;
      for (int l = 0; l < count; ++l) {
        got[l] = CRecordDigest::Lane{{0x67452301u + l, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, 3};
        lanes.push_back(&got[l]);
        from.push_back(data[l].data());
      }
      CRecordDigest::RunBlocks(lanes.data(), from.data(), count, kBlocks, unit);
      for (int l = 0; l < count; ++l) {
        EXPECT_EQ(0, memcmp(want[l].state, got[l].state, sizeof(want[l].state)))
            << "unit " << static_cast<int>(unit) << ", " << count << " lanes, lane " << l;
        EXPECT_EQ(want[l].blocks, got[l].blocks);
      }
    }
  }
}

TEST(RecordTailTest, BothLoadersAgreeOnWrittenFiles) {
  vigiltest::CTestRoot root;
  for (DWORD camId : {12u, 0xFFFFFFFFu, kNoCameraID}) {
    SCOPED_TRACE(camId);
    const std::string path = WriteSample(root.Dir() + "", camId);
    RecordFileScan scan;
    ASSERT_TRUE(ScanRecordFile(path.c_str(), scan));
    // The forward loader starts from what the scan found, the backward one from the path alone.
    // Agreement therefore means that both ways lead to the same tail.
    CQvFileTail forward, backward;
    ASSERT_TRUE(LoadTailForward(path.c_str(), scan, forward));  // a camera id of -1 loads too
    ASSERT_TRUE(LoadTailBackward(path.c_str(), backward));
    std::vector<IFrameInfo> a, b;
    ASSERT_TRUE(forward.GetIFrameInfo(a));
    ASSERT_TRUE(backward.GetIFrameInfo(b));
    ASSERT_EQ(2u, a.size());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(64u, a[0].pos);
    EXPECT_EQ(0u, a[0].time_stamp);
    EXPECT_EQ(a[1].pos, b[1].pos);
    EXPECT_EQ(120u, a[1].time_stamp);  // three video deltas of 40 after the first I-frame
    QvFileTail_CameraID id1, id2;
    ASSERT_TRUE(forward.GetCameraID(&id1));
    ASSERT_TRUE(backward.GetCameraID(&id2));
    EXPECT_EQ(camId, id1.dwCamID);
    EXPECT_EQ(camId, id2.dwCamID);
    std::vector<std::string> findings;
    EXPECT_TRUE(CheckRecordFile(path.c_str(), findings)) << findings[0];
    // Each pass writes the same sample.dat, so the next one starts without the old file.
    std::remove(path.c_str());
  }
}

TEST(RecordTailTest, BadBlocksAndIndexesAreRefused) {
  CQvFileTail tail;
  BYTE block[24] = {0};
  RecordPutDword(block, kTailTypeStatus);
  BYTE wrongType[20] = {0};
  RecordPutDword(wrongType, kTailTypeEncryption);
  // The first block has the right type but is 24 bytes long instead of the 20 of a status block,
  // and the third is cut to 8. The second has the length of a status block but the type of the
  // longer encryption block.
  struct Case {
    const void* data;
    int size;
  } pushes[] = {{block, 24}, {wrongType, 20}, {block, 8}, {nullptr, 20}};
  for (const Case& c : pushes) {
    EXPECT_FALSE(tail.Push(c.data, c.size));
    // A tail with nothing in it already counts 4 bytes for its end mark, and a refused block must
    // leave that length alone.
    EXPECT_EQ(4, tail.GetLen());
  }
  EXPECT_FALSE(tail.PushIFrameInfo({}));
  std::vector<IFrameInfo> none;
  EXPECT_FALSE(tail.GetIFrameInfo(none));
  QvFileTail_Status st;
  EXPECT_FALSE(tail.GetStatus(&st));
  st.dwSize2 = 5;
  // Push accepts the block although its dwSize2 is off; the mismatch is refused only when the
  // status is read back.
  ASSERT_TRUE(tail.Push(&st, sizeof(st)));
  EXPECT_FALSE(tail.GetStatus(&st));

  vigiltest::CTestRoot root;
  const std::string path = root.Dir() + "/t.dat";
  struct FileCase {
    const char* name;
    // The last word is read as the entry count, with that many position and time pairs before it.
    // A count of 0x10000000 would need 2^31 bytes of index, and 0xFFFFFFFF times 8 no longer fits
    // 32 bits, so a size computed in a DWORD would wrap. Two entries both at position 64 are
    // refused as well: positions must grow strictly.
    std::vector<DWORD> words;  // the file's last DWORDs after 64 zero bytes
  } files[] = {
      {"count 0", {0}},
      {"count past the file", {0x10000000}},
      {"count of the whole 4 GiB", {0xFFFFFFFF}},
      {"positions not increasing", {kTailEndMark, 64, 0, 64, 40, 2}},
      {"times decreasing", {kTailEndMark, 64, 50, 100, 40, 2}},
  };
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.name);
    Bytes bytes(64, 0);
    for (DWORD w : f.words) {
      BYTE b[4];
      RecordPutDword(b, w);
      bytes.insert(bytes.end(), b, b + 4);
    }
    WriteAll(path, bytes);
    CQvFileTail t;
    EXPECT_FALSE(LoadTailBackward(path.c_str(), t));
  }
}

// Cut at every byte, or cut and zero-filled to the old size (a power loss):
// the readers never overrun and only the whole file checks clean.
TEST(RecordTailTest, CutAndZeroFilledFilesAreFindingsNeverCrashes) {
  vigiltest::CTestRoot root;
  const std::string path = WriteSample(root.Dir());
  const Bytes file = ReadAll(path);
  const std::string cut = root.Dir() + "/cut.dat";
  // The upper bound is included, so the last pass leaves the file whole and is the case that must
  // check clean.
  for (size_t k = 0; k <= file.size(); ++k) {
    for (bool zeroFill : {false, true}) {
      Bytes bytes(file.begin(), file.begin() + static_cast<long>(k));
      if (zeroFill) bytes.resize(file.size(), 0);
      WriteAll(cut, bytes);
      std::vector<std::string> findings;
      const bool clean = CheckRecordFile(cut.c_str(), findings);
      // The contents are compared rather than k with the size, because filling with zeros restores
      // the original file whenever the bytes cut off were zero already.
      EXPECT_EQ(bytes == file, clean) << k << (zeroFill ? " zero-filled" : "");
      RecordFileScan scan;
      if (ScanRecordFile(cut.c_str(), scan)) {
        EXPECT_LE(scan.packetsEnd, scan.fileSize);
      }
      CQvFileTail t;
      // The result is ignored on purpose, as it depends on where the cut fell. What counts is that
      // the loader returns.
      LoadTailBackward(cut.c_str(), t);
    }
  }
}

TEST(RecordTailTest, StreamReadsAndSkipsNoFurtherThanTheFile) {
  vigiltest::CTestRoot root;
  const std::string path = root.Dir() + "/s.bin";
  Bytes bytes(6000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
  WriteAll(path, bytes);
  CQvFileStream s;
  ASSERT_TRUE(s.Open(path.c_str()));
  Bytes out(10000);
  int got = 0;
  // A read past the end reports failure yet still delivers the 6000 bytes there are and their
  // count, so callers have to look at got as well.
  EXPECT_FALSE(s.Read(out.data(), 10000, got));
  EXPECT_EQ(6000, got);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));

  Bytes big(7096);
  WriteAll(path, big);
  ASSERT_TRUE(s.Open(path.c_str()));
  ASSERT_TRUE(s.Read(out.data(), 3996, got));  // 100 bytes stay buffered, 3000 in the file
  int skipped = 0;
  EXPECT_FALSE(s.Bypass(5000, skipped));
  // Only the 100 buffered bytes count as skipped. Together with the 3000 in the file there are
  // 3100, fewer than the 5000 asked for, and the part still in the file is not added to the count.
  EXPECT_EQ(100, skipped);
  EXPECT_FALSE(s.Open(""));
  // A single name of 300 characters is longer than the 255 bytes that common Linux file systems
  // allow.
  EXPECT_FALSE(s.Open(std::string(300, 'a').c_str()));
  EXPECT_FALSE(s.Open((root.Dir() + "/missing").c_str()));
}

}  // namespace
