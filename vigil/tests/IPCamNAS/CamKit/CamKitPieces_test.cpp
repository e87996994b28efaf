// The kit's small pieces: key/value readers, picture buffers and pacing.
#include <gtest/gtest.h>

#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"

namespace {

const CamKvSyntax kText = {"\r\n=", '\'', "\r\n;'"};
const CamKvSyntax kNumber = {" \r\n=", '\'', " \r\n;'"};

TEST(CamKeyValue, TextValues) {
  struct Case {
    const char* text;
    const char* key;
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
  u = 9;
  i = 9;
  EXPECT_FALSE(CamKvUnsigned("name=abc", "name", u, kNumber));
  EXPECT_FALSE(CamKvSigned("name=abc", "name", i, kNumber));
  EXPECT_FALSE(CamKvSigned("other=1", "name", i, kNumber));
  std::string longValue = "name=" + std::string(128, '1');
  EXPECT_FALSE(CamKvSigned(longValue.c_str(), "name", i, kNumber));
  EXPECT_EQ(u, 9u);
  EXPECT_EQ(i, 9);
  EXPECT_TRUE(CamIsDigitsOrEmpty(""));
  EXPECT_TRUE(CamIsDigitsOrEmpty("640"));
  EXPECT_FALSE(CamIsDigitsOrEmpty("6a"));
  EXPECT_FALSE(CamIsDigitsOrEmpty("-1"));
}

TEST(CamPictureBuffer, DoublesUpToTheLimit) {
  CCamPictureBuffer buf(65536, 8191999);
  EXPECT_TRUE(buf.Enlarge(100, FALSE));
  EXPECT_EQ(buf.Size(), 65536);
  EXPECT_TRUE(buf.Enlarge(65537, FALSE));
  EXPECT_EQ(buf.Size(), 131072);
  memset(buf.Data(), 7, 10);
  EXPECT_TRUE(buf.Enlarge(300000, TRUE));
  EXPECT_EQ(buf.Size(), 524288);
  EXPECT_EQ(buf.Data()[9], 7);
  EXPECT_TRUE(buf.Enlarge(8191999, FALSE));
  EXPECT_EQ(buf.Size(), 8388608);
  EXPECT_FALSE(buf.Enlarge(8192000, FALSE));
  EXPECT_EQ(buf.Size(), 0);
  EXPECT_EQ(buf.Data(), nullptr);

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
    EXPECT_GE(held, static_cast<int>(cap));
    // One above the cap: refused, the buffer kept.
    EXPECT_FALSE(r.EnlargeBuffer(static_cast<long>(cap) + 1));
    EXPECT_EQ(r.Size(), held);
  }
  // Without a cap of its own a receiver keeps the 4 MiB one.
  CIdleReceiver plain(kCamCap8M);
  EXPECT_FALSE(plain.EnlargeBuffer(static_cast<long>(kCamCap4MiB) + 1));
}

TEST(CamPacer, IntervalsFollowPictureSize) {
  struct Case {
    double reference;
    int length;
    DWORD interval;
  } cases[] = {
      {37500.0, 37500, 1000}, {12500.0, 37500, 3000}, {37500.0, 1000, 100},
      {12500.0, 1000, 100},   {37500.0, 500000, 10000}, {37500.0, 30000, 800},
  };
  for (const Case& c : cases) {
    CCamRatePacer pacer(c.reference);
    pacer.Start(5000);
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
  EXPECT_EQ(passed, "147");
}

}  // namespace
