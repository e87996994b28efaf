/*
 * Tests the TFTP packet class on raw bytes and the read helper against a scripted peer on
 * loopback. The peer plays one script step after another and logs the requests and ACKs it
 * receives, so a test can compare both the stored data and the dialogue on the wire. The ACK log
 * can lag behind the helper's return, which is why tests poll for it before they compare. Timing
 * checks use wide margins around the receive wait that is passed to each read.
 */
#include "TftpHelper/TftpHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/TestRoot.h"
#include "support/TftpPeer.h"
#include "base/utils_text.h"

namespace {

using vigiltest::TftpAck;
using vigiltest::TftpBytes;
using vigiltest::TftpData;
using vigiltest::TftpError;
using vigiltest::TftpOack;
using vigiltest::TftpPattern;
using vigiltest::TftpPeer;
using vigiltest::TftpStep;

// The receive wait for reads that should be answered; tests that expect silence pass a shorter
// one.
constexpr DWORD kWaitMs = 1000;

TftpBytes Concat(const std::vector<TftpBytes>& parts) {
  TftpBytes all;
  for (const TftpBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TftpPacket, BuildsTheReadRequestWithTheBlockSizeOption) {
  CTFTPPacket p;
  // The first argument is the TFTP opcode: 1 asks to read and carries the blksize option, 2 asks
  // to write and goes without it.
  ASSERT_TRUE(p.MakeWRQ(1, "getreg?page=3;reg=122;"));
  // The length is explicit because the text contains zero bytes: 2 + 23 + 9 + 8 + 5 = 47. The
  // literal is split before 1450, since "\0" followed directly by 145 would be read as the octal
  // escape \014.
  const std::string want = std::string(
      "\0\1getreg?page=3;reg=122;\0netascii\0blksize\0"
      "1450\0",
      47);
  EXPECT_EQ(want, std::string(reinterpret_cast<const char*>(p.GetData(0)), p.GetSize()));
  ASSERT_TRUE(p.MakeWRQ(2, "x"));
  EXPECT_EQ(std::string("\0\2x\0netascii\0", 13),
            std::string(reinterpret_cast<const char*>(p.GetData(0)), p.GetSize()));
  // 512 characters is the longest name accepted, checked from both sides.
  EXPECT_FALSE(p.MakeWRQ(1, std::string(513, 'a').c_str()));
  EXPECT_TRUE(p.MakeWRQ(1, std::string(512, 'a').c_str()));
}

TEST(TftpPacket, AppendsPastTheEndMakeItInvalid) {
  CTFTPPacket p;
  // Leaves exactly one byte free: the first AddByte fills the packet and the second one overflows
  // it.
  std::vector<char> big(TFTP_PACKET_SIZE - 1, 'x');
  EXPECT_TRUE(p.AddMem(big.data(), static_cast<int>(big.size())));
  EXPECT_TRUE(p.AddByte(1));
  EXPECT_FALSE(p.AddByte(2));
  EXPECT_FALSE(p.IsValid());
  // The failed append sticks: even a short string is refused until Clear.
  EXPECT_FALSE(p.AddString("a"));
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_FALSE(p.SetSize(TFTP_PACKET_SIZE + 1));
  EXPECT_FALSE(p.IsValid());
}

TEST(TftpPacket, ReadsErrorsAcksAndTheFirstOption) {
  CTFTPPacket p;
  const TftpBytes err = TftpError(1, "File not found");
  p.AddMem(err.data(), static_cast<int>(err.size()));
  char text[32];
  ASSERT_TRUE(p.GetError(text, sizeof(text)));
  EXPECT_STREQ("#1:File not found", text);
  // The message has 14 characters, so 24 bytes are the minimum and 23 is one too few, although the
  // finished text with its terminator takes 18.
  EXPECT_FALSE(p.GetError(text, 23));  // message length + 10 needed
  // Replaces the error packet without a Clear in between.
  p.MakeACK(7);
  EXPECT_TRUE(p.IsACK(7));
  EXPECT_FALSE(p.IsACK(8));
  p.Clear();
  // Two options in one OACK. Only the first is looked at, so the tsize behind it is not found, and
  // the name has to match in case as well.
  const TftpBytes oack = Concat({TftpOack("blksize", "1450"), {'t', 's', 'i', 'z', 'e', 0, '9', 0}});
  p.AddMem(oack.data(), static_cast<int>(oack.size()));
  char value[32];
  ASSERT_TRUE(p.IsOACK("blksize", value, sizeof(value)));
  EXPECT_STREQ("1450", value);
  EXPECT_FALSE(p.IsOACK("tsize", value, sizeof(value)));
  EXPECT_FALSE(p.IsOACK("Blksize", value, sizeof(value)));
  EXPECT_FALSE(p.IsOACK("blksize", value, 4));  // no room for the terminator
}

// One scripted dialogue and its outcome. The total and the ACKs are compared for failed reads too,
// so they pin down how far a read got before it gave up.
struct ReadCase {
  const char* name;
  std::vector<TftpStep> script;
  bool ok;
  int total;
  std::vector<int> acks;
  TftpBytes content;  // checked when not empty
};

// A block shorter than the block size ends a read: 512 + 100 gives 612 bytes, while exactly 1450
// needs an empty block 2 behind it. An OACK is acknowledged as block 0, so dialogues with an
// accepted option start with ACK 0. A DATA packet is acknowledged even where the read then fails,
// as with the 513-byte block. The false beside a reply marks one that gets no ACK.
TEST(TftpHelper, ReadsAsTheServerAnswers) {
  vigiltest::CTestRoot root;
  const TftpBytes b1 = TftpPattern(512, 1), b2 = TftpPattern(100, 2), big = TftpPattern(1450, 3);
  // For the 16 MiB case a block's place follows from its number: block 11571 of 1450 bytes would
  // end at 16,777,950, past 16,777,216, while block 11570 would still end below it at 16,776,500.
  // That way one packet reaches the limit. In the missing block case the 100 bytes of block 2 are
  // counted, yet the read fails because block 1 did not come.
  const std::vector<ReadCase> cases = {
      {"server ignores the option: 512-byte blocks",
       {{TftpData(1, b1)}, {TftpData(2, b2)}},
       true,
       612,
       {1, 2},
       Concat({b1, b2})},
      {"exact multiple ends with an empty block",
       {{TftpOack("blksize", "1450")}, {TftpData(1, big)}, {TftpData(2, {})}},
       true,
       1450,
       {0, 1, 2},
       big},
      {"duplicate block acknowledged twice, stored once",
       {{TftpData(1, b1)}, {TftpData(1, b1)}, {TftpData(2, b2)}},
       true,
       612,
       {1, 1, 2},
       Concat({b1, b2})},
      {"second OACK acknowledged, block size kept",
       {{TftpOack("blksize", "1450")}, {TftpOack("blksize", "512")}, {TftpData(1, big)}, {TftpData(2, b2)}},
       true,
       1550,
       {0, 0, 1, 2},
       Concat({big, b2})},
      {"ERROR fails", {{TftpData(1, b1)}, {TftpError(2, "Access violation"), false}}, false, 512, {1}, {}},
      {"OACK of another option fails", {{TftpOack("tsize", "10"), false}}, false, 0, {}, {}},
      {"OACK block size 0", {{TftpOack("blksize", "0"), false}}, false, 0, {}, {}},
      {"OACK block size 4", {{TftpOack("blksize", "4"), false}}, false, 0, {}, {}},
      {"OACK block size 65000", {{TftpOack("blksize", "65000"), false}}, false, 0, {}, {}},
      {"DATA over the block size", {{TftpData(1, TftpPattern(513, 4))}}, false, 0, {1}, {}},
      {"DATA block 0", {{TftpData(0, b2)}}, false, 0, {0}, {}},
      {"missing block", {{TftpData(2, b2)}}, false, 100, {2}, {}},
      {"read over 16 MiB", {{TftpOack("blksize", "1450")}, {TftpData(11571, big)}}, false, 0, {0, 11571}, {}},
      {"runt", {{TftpBytes{0, 3}, false}}, false, 0, {}, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TftpPeer peer;
    peer.Script(c.script);
    // A new peer and helper for each case, so no total, ACK or block size carries over.
    CTFTPHelper tftp("127.0.0.1", peer.Port());
    EXPECT_EQ(c.ok, tftp.TFTPOperationRead("image?", kWaitMs) != 0);
    EXPECT_EQ(c.total, tftp.GetTotalReadSize());
    // The peer logs the last ACK after the read returned.
    for (int i = 0; i < 100 && peer.Acks().size() < c.acks.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(c.acks, peer.Acks());
    if (!c.content.empty()) {
      TftpBytes got(c.content.size());
      ASSERT_TRUE(tftp.GetData(0, got.data(), static_cast<int>(got.size())));
      EXPECT_EQ(c.content, got);
    }
    // The request must have gone out once, whatever the outcome.
    EXPECT_EQ((std::vector<std::string>{"image?"}), peer.Requests());
  }
}

TEST(TftpHelper, GrowsTheBufferByWholeMultiplesAndHandsOutTheLastPacket) {
  vigiltest::CTestRoot root;
  TftpPeer peer;
  std::vector<TftpStep> script = {{TftpOack("blksize", "1450")}};
  TftpBytes all;
  // 141 full blocks and one of 300 bytes make 204,750 bytes, which would just fit into 204,800.
  // The buffer is still expected to double, because a full block at offset 204,450 would end at
  // 205,900.
  for (uint16_t n = 1; n <= 142; ++n) {
    const TftpBytes payload = TftpPattern(n == 142 ? 300 : 1450, n);
    all.insert(all.end(), payload.begin(), payload.end());
    script.push_back({TftpData(n, payload)});
  }
  peer.Script(script);
  CTFTPHelper tftp("127.0.0.1", peer.Port());
  EXPECT_EQ(204800, tftp.GetBufferSize());
  ASSERT_TRUE(tftp.TFTPOperationRead("image?", kWaitMs));
  EXPECT_EQ(409600, tftp.GetBufferSize());
  ASSERT_EQ(static_cast<int>(all.size()), tftp.GetTotalReadSize());
  const int last = tftp.GetLastPacketSize();
  ASSERT_EQ(300, last);
  TftpBytes tail(last);
  ASSERT_TRUE(tftp.GetData(tftp.GetTotalReadSize() - last, tail.data(), last));
  EXPECT_EQ(TftpBytes(all.end() - last, all.end()), tail);
  // One byte past the data fails although the buffer has room: the limit is what was read, not the
  // buffer size.
  EXPECT_FALSE(tftp.GetData(tftp.GetTotalReadSize() - last, tail.data(), last + 1));
  WORD w = 0;
  // A word needs both of its bytes inside the data, so total - 2 is the last valid offset.
  EXPECT_TRUE(tftp.GetWord(tftp.GetTotalReadSize() - 2, w));
  EXPECT_FALSE(tftp.GetWord(tftp.GetTotalReadSize() - 1, w));
  // The next read starts afresh in the same buffer.
  peer.Script({{TftpData(1, {0x20, 0xA8})}});
  ASSERT_TRUE(tftp.TFTPOperationRead("getreg?page=3;reg=122;", kWaitMs));
  EXPECT_EQ(2, tftp.GetTotalReadSize());
  ASSERT_TRUE(tftp.GetWord(0, w));
  // The high byte comes first: 0x20A8 = 8360.
  EXPECT_EQ(8360, w);
  EXPECT_EQ(409600, tftp.GetBufferSize());
}

TEST(TftpHelper, WorkAroundTakesTheExtraDatagramOrWaitsOnce) {
  vigiltest::CTestRoot root;
  TftpPeer peer;
  const TftpBytes last = {1, 2, 3};
  const TftpBytes extra = {9, 9, 9, 9, 9};
  // Block 1 is short and ends the transfer; the second datagram repeats its number with other
  // content, as the work-around expects.
  peer.Script({{TftpData(1, last)}, {TftpData(1, extra)}});
  CTFTPHelper tftp("127.0.0.1", peer.Port());
  tftp.SetArecontWorkAround(TRUE);
  ASSERT_TRUE(tftp.TFTPOperationRead("getreg?page=3;reg=116;", kWaitMs));
  // The extra five bytes are acknowledged but not added to the data, which stays at three.
  EXPECT_EQ(3, tftp.GetTotalReadSize());
  EXPECT_EQ(5, tftp.GetLastPacketSize());  // the extra datagram is the last packet now
  for (int i = 0; i < 100 && peer.Acks().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ((std::vector<int>{1, 1}), peer.Acks());
  EXPECT_TRUE(tftp.GetArecontWorkAround());

  // A camera that sends nothing more: the first read waits once, the next does not.
  peer.Script({{TftpData(1, last)}});
  DWORD start = GetMsCount();
  ASSERT_TRUE(tftp.TFTPOperationRead("getreg?page=3;reg=116;", kWaitMs));
  // With no extra datagram the read still succeeds, but only after a full receive wait. The 50 ms
  // leave room for a coarse tick count.
  EXPECT_GE(GetMsCount() - start, kWaitMs - 50);
  // The vain wait switches the work-around off, so the next read returns without it.
  EXPECT_FALSE(tftp.GetArecontWorkAround());
  start = GetMsCount();
  ASSERT_TRUE(tftp.TFTPOperationRead("getreg?page=3;reg=116;", kWaitMs));
  EXPECT_LT(GetMsCount() - start, kWaitMs / 2);
}

TEST(TftpHelper, SilentTricklingAndForeignServersFail) {
  vigiltest::CTestRoot root;
  {
    TftpPeer silent;
    // An empty script: the peer takes the request and answers nothing.
    silent.Script({});
    CTFTPHelper tftp("127.0.0.1", silent.Port());
    const DWORD start = GetMsCount();
    EXPECT_FALSE(tftp.TFTPOperationRead("image?", 300));
    // The limit covers the whole call, so repeated waits of 300 ms could not add up unnoticed.
    EXPECT_LT(GetMsCount() - start, 1000u);
    EXPECT_EQ(0, tftp.GetTotalReadSize());
  }
  {
    // Each block within the receive wait, the whole read past twice it.
    TftpPeer trickle;
    std::vector<TftpStep> script;
    // The 19 delayed blocks would take 19 × 150 = 2850 ms, and no single gap reaches the 300 ms
    // wait. Only a limit on the whole read can end it within the second allowed below.
    for (uint16_t n = 1; n <= 20; ++n) script.push_back({TftpData(n, TftpPattern(512, n)), true, n == 1 ? 0 : 150});
    trickle.Script(script);
    CTFTPHelper tftp("127.0.0.1", trickle.Port());
    const DWORD start = GetMsCount();
    EXPECT_FALSE(tftp.TFTPOperationRead("image?", 300));
    EXPECT_LT(GetMsCount() - start, 1000u);
    // Some blocks but not all 20 must have arrived, which shows that the read was cut off midway.
    EXPECT_GT(tftp.GetTotalReadSize(), 0);
    EXPECT_LT(tftp.GetTotalReadSize(), 20 * 512);
  }
  {
    // An answer from another address than the one asked is not taken.
    TftpPeer foreign("127.0.0.1", "127.0.0.2");
    foreign.Script({{TftpData(1, {1, 2}), false}});
    CTFTPHelper tftp("127.0.0.1", foreign.Port());
    EXPECT_FALSE(tftp.TFTPOperationRead("image?", 300));
    EXPECT_EQ(0, tftp.GetTotalReadSize());
  }
  {
    // 32 digits are no usable address. The constructor returns no result, so the failure shows at
    // the read.
    CTFTPHelper tftp(std::string(32, '1').c_str(), 69);
    EXPECT_FALSE(tftp.TFTPOperationRead("image?", 300));
  }
}

}  // namespace
