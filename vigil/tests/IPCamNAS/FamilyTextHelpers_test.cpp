// Text helpers that the family drivers keep beside their operations (most
// of them called by none): preset positions, SDP sample rates, "key=number"
// replies, Sanyo's piece copy and the Arecont exception type.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "IPCamNAS/ACTi/ACTiIPCam.h"
#include "IPCamNAS/Arecont/GException.h"
#include "IPCamNAS/CNB/CNBIPCam.h"
#include "IPCamNAS/IQeye/IQeyeIPCam.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "IPCamNAS/IQeye/IQeyeReceivers.h"
#include "IPCamNAS/Lumenera/LumeneraIPCam.h"
#include "IPCamNAS/Pixord/PixordIOHandler.h"
#include "IPCamNAS/Pixord/PixordIPCam.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"

namespace familytexthelperstest {

typedef BOOL (*PresetParser)(const char*, char*, int, char*, int, int&);

TEST(FamilyTextHelpers, PresetPositionsSplitIntoNameTypeAndNumber) {
  struct Case {
    const char* text;
    const char* name;
    const char* type;
    int pixord, cnb;  // the number each reads
  } cases[] = {
      {"Door~pos:12", "Door", "pos", 12, 12},
      {"Door~pos:12\r\nGate~pos:3", "Door", "pos", 12, 12},
      {"Door", "Door", "", 0, 0},
      {"Door~pos", "Door", "pos", 0, 0},
      {"~:7", "", "", 7, 7},
      {"Door~pos:1234567890", "Door", "pos", 1234567890, 123456789},  // the CNB reads 9 digits
  };
  // The CNB also takes a line end for either separator.
  const Case kCnbOnly[] = {
      {"Door\rpos:12", "Door", "pos", 0, 12},
      {"Door\npos\n7", "Door", "pos", 0, 7},
      {"Door~pos\r\n", "Door", "pos", 0, 0},
      {"\r", "", "", 0, 0},
  };
  for (const Case& c : kCnbOnly) {
    SCOPED_TRACE(c.text);
    char name[16] = "x", type[16] = "x";
    int number = -1;
    ASSERT_TRUE(CNBParsePresetPos(c.text, name, sizeof(name), type, sizeof(type), number));
    EXPECT_STREQ(c.name, name);
    EXPECT_STREQ(c.type, type);
    EXPECT_EQ(c.cnb, number);
  }
  for (const Case& c : cases) {
    for (int which = 0; which < 2; ++which) {
      SCOPED_TRACE(std::string(c.text) + (which ? " (CNB)" : " (Pixord)"));
      const PresetParser parse = which ? &CNBParsePresetPos : &PixordParsePresetPos;
      char name[16] = "x", type[16] = "x";
      int number = -1;
      ASSERT_TRUE(parse(c.text, name, sizeof(name), type, sizeof(type), number));
      EXPECT_STREQ(c.name, name);
      EXPECT_STREQ(c.type, type);
      EXPECT_EQ(which ? c.cnb : c.pixord, number);
    }
  }
  char name[16] = "kept", type[16] = "kept";
  int number = 5;
  EXPECT_FALSE(PixordParsePresetPos(nullptr, name, sizeof(name), type, sizeof(type), number));
  EXPECT_FALSE(CNBParsePresetPos(nullptr, name, sizeof(name), type, sizeof(type), number));
  // A name longer than its buffer is cut, never overrun.
  char small[4];
  ASSERT_TRUE(CNBParsePresetPos("Frontdoor~p:1", small, sizeof(small), type, sizeof(type), number));
  EXPECT_STREQ("Fro", small);
  // The ACTi one reads nothing and says TRUE.
  char text[] = "Door~pos:12";
  number = 5;
  EXPECT_TRUE(ACTiParsePresetPos(text, name, type, number));
  EXPECT_STREQ("kept", name);
  EXPECT_EQ(5, number);
}

TEST(FamilyTextHelpers, SdpSampleRatesFollowTheAacMapping) {
  typedef BOOL (*Reader)(const char*, DWORD&);
  const Reader readers[] = {&CNBGetSampleRateFromSDP, &IQeyeGetSampleRateFromSDP, &LumeneraGetSampleRateFromSDP,
                            &PixordGetSampleRateFromSDP};
  struct Case {
    const char* sdp;
    BOOL read;
    DWORD rate;
  } cases[] = {
      {"v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/16000/1\r\n", TRUE, 16000},
      {"a=rtpmap:97 mpeg4-generic/44100\r\n", TRUE, 44100},
      {"a=rtpmap:97 mpeg4-generic/8000", TRUE, 8000},
      {"a=rtpmap:96 H264/90000\r\n", FALSE, 7},
      {"a=rtpmap:97 mpeg4-generic/\r\n", FALSE, 7},
      {"", FALSE, 7},
  };
  for (const Reader read : readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sdp);
      DWORD rate = 7;
      EXPECT_EQ(c.read, read(c.sdp, rate));
      EXPECT_EQ(c.rate, rate);
    }
  }
}

TEST(FamilyTextHelpers, KeyEqualsNumberReplies) {
  typedef BOOL (*Reader)(const char*, const char*, int&);
  const Reader readers[] = {&IQeyeGetOptionsAsInt, &IQeyeGetOptionsAsInt1, &LumeneraGetOptionsAsInt,
                            &PixordGetOptionsAsInt1};
  struct Case {
    const char* text;
    BOOL read;
    int value;
  } cases[] = {
      {"width=640\r\nheight=480\r\n", TRUE, 640},
      {"x=1;width \r\n=-12;y=3", TRUE, -12},
      {"width=2147483647 ", TRUE, INT_MAX},
      {"width:640", FALSE, 9},   // no '='
      {"width= 640", FALSE, 9},  // nothing is skipped after the '='
      {"width=abc", FALSE, 9},
      {"height=480", FALSE, 9},  // no such key
  };
  for (const Reader read : readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      int value = 9;
      EXPECT_EQ(c.read, read(c.text, "width", value));
      EXPECT_EQ(c.value, value);
    }
  }
  char value[16] = "";
  ASSERT_TRUE(IQeyeGetOptionsAsString1("<html><xmp>Closed</xmp>", "<xmp>", value, sizeof(value)));
  char same[16] = "";
  ASSERT_TRUE(IQeyeGetOptionsAsString("<html><xmp>Closed</xmp>", "<xmp>", same, sizeof(same)));
  EXPECT_STREQ(same, value);
}

TEST(FamilyTextHelpers, SanyoCopiesOnePieceUpToItsMark) {
  char header[16];
  memset(header, 'z', sizeof(header));
  int at = 0;
  ASSERT_TRUE(SanyoSetOptionsAsString(header, sizeof(header), "<a>rest", at));
  EXPECT_EQ(3, at);
  ASSERT_TRUE(SanyoSetOptionsAsString(header, sizeof(header), "<b c>>", at));
  EXPECT_EQ(8, at);
  EXPECT_STREQ("<a><b c>", header);
  EXPECT_FALSE(SanyoSetOptionsAsString(header, sizeof(header), nullptr, at));
  EXPECT_FALSE(SanyoSetOptionsAsString(header, sizeof(header), "no mark", at));
  EXPECT_FALSE(SanyoSetOptionsAsString(header, sizeof(header), "<longer than the rest>", at));
  EXPECT_EQ(8, at);
  EXPECT_STREQ("<a><b c>", header);
}

TEST(FamilyTextHelpers, GExceptionCarriesCodeTextAndInfo) {
  const GException bare(7, 'i');
  EXPECT_STREQ("", bare.what());
  EXPECT_EQ(7, bare.get_code());
  EXPECT_EQ('i', bare.get_info());
  const GException full(-3, "register read failed", 2);
  EXPECT_STREQ("register read failed", full.what());
  EXPECT_EQ(-3, full.get_code());
  EXPECT_EQ(2, full.get_info());
  const std::string longText(300, 'x');
  const GException cut(longText.c_str());
  EXPECT_EQ(std::string(254, 'x'), cut.what());
  EXPECT_EQ(0, cut.get_code());
  EXPECT_EQ(0, cut.get_info());
  try {
    throw GException(5, "thrown", 1);
  } catch (const std::exception& e) {
    EXPECT_STREQ("thrown", e.what());
  }
}

}  // namespace familytexthelperstest
