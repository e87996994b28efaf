// The kit's small pieces: key/value readers, picture buffers, pacing and
// the stream look-ahead reader.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"

namespace {

const CamKvSyntax kText = {"\r\n=", '\'', "\r\n;'"};
// The first set is skipped between key and value and the last ends the value. Blanks are in both
// sets here, which lets "name = 12px" be read, but in neither for text, so 'two words' stays
// whole.
const CamKvSyntax kNumber = {" \r\n=", '\'', " \r\n;'"};

TEST(CamKeyValue, TextValues) {
  struct Case {
    const char* text;
    const char* key;
    // Counts the terminator: with 4, "quality" comes back as "qua" and the result is FALSE. Unlike
    // CamOptionString, a value that does not fit is cut and stored.
    int size;
    BOOL ok;
    const char* value;
  } cases[] = {
      {"Model='IP7137-VVTK'\r\n", "Model", 64, TRUE, "IP7137-VVTK"},
      {"SubModel=x\r\nModel='y'\r\n", "Model", 64, TRUE, "x"},  // first occurrence, inside a longer name
      {"videoin_c0_options='quality'\r\n", "videoin_c0_options", 4, FALSE, "qua"},
      {"a=''\r\n", "a", 8, TRUE, ""},
      {"a='two words';b=1", "a", 16, TRUE, "two words"},
      {"<flip>NO\r\n", "<flip>", 8, TRUE, "NO"},
  };
  for (const Case& c : cases) {
    char ret[64] = "untouched";
    EXPECT_EQ(CamKvString(c.text, c.key, ret, c.size, kText), c.ok) << c.text;
    EXPECT_STREQ(ret, c.value) << c.text;
  }
  char ret[8] = "same";
  // A missing key leaves the buffer as it was, while a value too long overwrites it, so FALSE
  // alone does not tell a caller which of the two happened.
  EXPECT_FALSE(CamKvString("b=1", "a", ret, sizeof(ret), kText));
  EXPECT_STREQ(ret, "same");
}

TEST(CamKeyValue, Numbers) {
  unsigned long u = 7;
  int i = 7;
  EXPECT_TRUE(CamKvUnsigned("name='25';x=1", "name", u, kNumber));
  EXPECT_EQ(u, 25u);
  EXPECT_TRUE(CamKvSigned("name=-3\r\n", "name", i, kNumber));
  EXPECT_EQ(i, -3);
  EXPECT_TRUE(CamKvSigned("name = 12px", "name", i, kNumber));
  EXPECT_EQ(i, 12);
  // Both are set to 9 and checked once at the end: none of the failed reads between may store a
  // number.
  u = 9;
  i = 9;
  EXPECT_FALSE(CamKvUnsigned("name=abc", "name", u, kNumber));
  EXPECT_FALSE(CamKvSigned("name=abc", "name", i, kNumber));
  EXPECT_FALSE(CamKvSigned("other=1", "name", i, kNumber));
  std::string longValue = "name=" + std::string(128, '1');
  EXPECT_FALSE(CamKvSigned(longValue.c_str(), "name", i, kNumber));
  EXPECT_EQ(u, 9u);
  EXPECT_EQ(i, 9);
  // Empty text passes, so a caller that needs a number must check for emptiness separately. A sign
  // does not count as a digit.
  EXPECT_TRUE(CamIsDigitsOrEmpty(""));
  EXPECT_TRUE(CamIsDigitsOrEmpty("640"));
  EXPECT_FALSE(CamIsDigitsOrEmpty("6a"));
  EXPECT_FALSE(CamIsDigitsOrEmpty("-1"));
}

TEST(CamPictureBuffer, DoublesUpToTheLimit) {
  CCamPictureBuffer buf(65536, 8191999);
  EXPECT_TRUE(buf.Enlarge(100, FALSE));
  EXPECT_EQ(buf.Size(), 65536);
  // One byte more than the buffer holds doubles it, from 65536 to 131072.
  EXPECT_TRUE(buf.Enlarge(65537, FALSE));
  EXPECT_EQ(buf.Size(), 131072);
  memset(buf.Data(), 7, 10);
  // Doubling goes on until the request fits: 131072, 262144, 524288. TRUE asks for the old bytes
  // to be kept, which the 7 at index 9 confirms.
  EXPECT_TRUE(buf.Enlarge(300000, TRUE));
  EXPECT_EQ(buf.Size(), 524288);
  EXPECT_EQ(buf.Data()[9], 7);
  // The limit applies to the request and not to the memory: 8191999 is allowed and doubling makes
  // it 8388608.
  EXPECT_TRUE(buf.Enlarge(8191999, FALSE));
  EXPECT_EQ(buf.Size(), 8388608);
  // A refused request also gives up the memory already held, so pointers taken from Data() earlier
  // must not be used after a FALSE.
  EXPECT_FALSE(buf.Enlarge(8192000, FALSE));
  EXPECT_EQ(buf.Size(), 0);
  EXPECT_EQ(buf.Data(), nullptr);

  // With a first size of 0 the first request is taken exactly; later ones double from there, 1000
  // to 2000 to 4000 for 2500. Allocate takes its size without doubling.
  CCamPictureBuffer exact(0, 4194303);
  EXPECT_TRUE(exact.Enlarge(1000, FALSE));
  EXPECT_EQ(exact.Size(), 1000);
  EXPECT_TRUE(exact.Enlarge(2500, FALSE));
  EXPECT_EQ(exact.Size(), 4000);
  EXPECT_FALSE(exact.Allocate(4194304));
  EXPECT_TRUE(exact.Allocate(200000));
  EXPECT_EQ(exact.Size(), 200000);
}

// A receiver that never runs: only its buffer is used.
class CIdleReceiver : public CCamStreamReceiver {
 public:
  using CCamStreamReceiver::CCamStreamReceiver;
  // Disconnect runs while the object is still a CIdleReceiver; once the base destructor runs,
  // virtual calls no longer reach this class.
  ~CIdleReceiver() override { Disconnect(); }
  int Size() const { return m_buffer.Size(); }

 protected:
  void RunStream() override {}
};

TEST(CamStreamReceiver, EnlargeBufferStopsAtTheFamilysCap) {
  for (uint32_t cap : {kCamCap4MiB, kCamCap8M, kCamCap16M}) {
    SCOPED_TRACE(cap);
    CIdleReceiver r(kCamCap4MiB, cap);
    EXPECT_EQ(r.EnlargeLimit(), cap);
    EXPECT_TRUE(r.EnlargeBuffer(1000));
    EXPECT_EQ(r.Size(), 1000);
    EXPECT_TRUE(r.EnlargeBuffer(static_cast<long>(cap)));
    const int held = r.Size();
    // The buffer may end up larger than the cap, since only the request is held to it.
    EXPECT_GE(held, static_cast<int>(cap));
    // One above the cap: refused, the buffer kept.
    EXPECT_FALSE(r.EnlargeBuffer(static_cast<long>(cap) + 1));
    EXPECT_EQ(r.Size(), held);
  }
  // Without a cap of its own a receiver keeps the 4 MiB one.
  CIdleReceiver plain(kCamCap8M);
  // The first constructor argument does not raise this limit: 8M is passed there, and a request
  // just above 4 MiB is still refused.
  EXPECT_FALSE(plain.EnlargeBuffer(static_cast<long>(kCamCap4MiB) + 1));
}

TEST(CamPacer, IntervalsFollowPictureSize) {
  struct Case {
    double reference;
    int length;
    // The interval is length / reference * 1000, held between 100 and 10000. 37500 / 12500 gives
    // 3000 and 30000 / 37500 gives 800; 1000 / 37500 would give about 27 and is raised to 100,
    // while 500000 / 37500 is cut to 10000.
    DWORD interval;
  } cases[] = {
      {37500.0, 37500, 1000}, {12500.0, 37500, 3000},   {37500.0, 1000, 100},
      {12500.0, 1000, 100},   {37500.0, 500000, 10000}, {37500.0, 30000, 800},
  };
  for (const Case& c : cases) {
    CCamRatePacer pacer(c.reference);
    pacer.Start(5000);
    // Before the first delivery the interval is 1000, and it must be exceeded, not just reached:
    // 6000 is too early after a start at 5000.
    EXPECT_FALSE(pacer.Due(6000));
    EXPECT_TRUE(pacer.Due(6001));
    pacer.Delivered(6001, c.length);
    EXPECT_EQ(pacer.Interval(), c.interval) << c.reference << " " << c.length;
    EXPECT_FALSE(pacer.Due(6001 + c.interval));
    EXPECT_TRUE(pacer.Due(6002 + c.interval));
  }
  CCamEveryNth third(3);
  std::string passed;
  for (int i = 1; i <= 8; ++i) passed += third.Next() ? std::to_string(i) : "";
  // The first call passes and then each third one after it: 1, 4, 7.
  EXPECT_EQ(passed, "147");
}

}  // namespace

namespace {

// The look-ahead reader over one end of a local stream pair; the test
// writes what the camera would send into the other end.
class CamStreamReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0);
    m_sock.reset(new CSocketHelper(static_cast<SOCKET>(m_fds[0]), false));
  }
  void TearDown() override {
    // The helper goes first, so it never holds a descriptor that is already closed.
    m_sock.reset();
    close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(m_fds[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  void CloseCamera() {
    close(m_fds[1]);
    // Marks the end as closed, so TearDown does not close a number the system may have given out
    // again.
    m_fds[1] = -1;
  }

  int m_fds[2] = {-1, -1};
  std::unique_ptr<CSocketHelper> m_sock;
};

// Bytes that never hold the token's first byte, so only the token is found.
std::string Filler(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(CamStreamReaderTest, FindsTheSeparatorWhereverItFalls) {
  const std::string token = "\r\n\r\n--video boundary--\r\n";
  // Near-misses (first and last byte right, the middle wrong) come first;
  // the offsets put the token at, across and after sixteen-byte steps, at
  // the very end of what one receive brings and across two receives.
  const std::string nearMiss = "\rX\r\n--video boundary--\r\n" + std::string("\r\n\r\n--video boundary--\rx\n");
  for (size_t offset : {0u, 1u, 15u, 16u, 17u, 31u, 40u, 47u, 100u, 1000u}) {
    // The token is 24 bytes long, so receives of 16 always split it, while 65536 can bring
    // everything at once.
    for (int chunk : {16, 65536}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", chunk " << chunk);
      CCamStreamReader reader(*m_sock, chunk);
      const std::string before = nearMiss + Filler(offset);
      Send(before + token + "tail");
      QvString got;
      reader.ReadUntil(token.c_str(), 1 << 20, &got);
      EXPECT_EQ(std::string(got.c_str(), got.size()), before + token);
      BYTE tail[4];
      // Reading "tail" straight after shows that the search took the token and not one byte beyond
      // it.
      reader.ReadExact(tail, 4);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), 4), "tail");
      EXPECT_EQ(reader.Buffered(), 0);
    }
  }
}

TEST_F(CamStreamReaderTest, SearchLimitHoldsWithDataStillComing) {
  CCamStreamReader reader(*m_sock, 16);
  Send(Filler(5000));
  EXPECT_THROW(reader.ReadUntil("\r\n", 2048, nullptr), int);
  // Memory stays within a small multiple of the limit.
  EXPECT_LE(reader.Buffered(), 2 * (2048 + 16));
}

TEST_F(CamStreamReaderTest, BufferedBytesAreTakenInPlaceOnlyWhenAllThere) {
  CCamStreamReader reader(*m_sock);
  Send("head\r\n" + Filler(300));
  reader.ReadUntil("\r\n", 100, nullptr);
  // Asking for one byte too many must change nothing, so a caller can fall back to ReadExact for
  // the same body.
  EXPECT_EQ(reader.TakeBuffered(301), nullptr);  // not all there: nothing taken
  EXPECT_EQ(reader.Buffered(), 300);
  const BYTE* body = reader.TakeBuffered(300);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), 300), Filler(300));
  EXPECT_EQ(reader.Buffered(), 0);
}

TEST_F(CamStreamReaderTest, ReadingOnWithoutAWaitStillKeepsTheDeadline) {
  CCamStreamReader reader(*m_sock, 16);
  Send(Filler(200));
  m_sock->SetReadDeadline(50);
  BYTE buf[200];
  reader.ReadExact(buf, 16);  // a full receive: the next one does not wait first
  EXPECT_FALSE(reader.Drained());
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  int thrown = -2;
  try {
    // 184 of the 200 bytes are still waiting, so this read could be served at once; it must fail
    // only because the 50 ms deadline passed during the sleep.
    reader.ReadExact(buf, 100);
  } catch (int e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, SOCK_ERR_TIMEOUT);
}

TEST_F(CamStreamReaderTest, LargeBodiesComeWholeAndTheCloseIsSeen) {
  CCamStreamReader reader(*m_sock, 4096);
  const std::string body = Filler(100000);
  // The body may not fit the socket's buffer, so sending it from the test's own thread could block
  // before the read ever starts.
  std::thread camera([&] {
    Send(body);
    CloseCamera();
  });
  std::string got(body.size(), '\0');
  reader.ReadExact(reinterpret_cast<BYTE*>(&got[0]), static_cast<int>(got.size()));
  camera.join();
  // 100000 / 4096 is 24, so the body must arrive in fewer than 24 receives, some of them larger
  // than the reader's chunk.
  EXPECT_EQ(got, body);
  // Far fewer receives than chunks of the reader's size would take.
  EXPECT_LT(reader.Receives(), 100000 / 4096);
  int thrown = -2;
  try {
    BYTE b = 0;
    // The body is used up and the other end closed, so even one byte more must throw rather than
    // return short.
    reader.ReadExact(&b, 1);
  } catch (int e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, SOCK_ERR_PEER_CLOSED);
}

}  // namespace
