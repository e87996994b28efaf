#include "clientkit/res/QvOsdFormat.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstring>

using namespace clientkit;

namespace {

struct LineCase {
  const char* name;
  int line;
  OsdLineInfo info;
  const char* expect;  // "" for an empty line (length 0)
};

OsdLineInfo Info(std::initializer_list<BOOL> flags, int dateFormat = 0, int timeFormat = 1, int width = 640) {
  OsdLineInfo i;
  memset(&i, 0, sizeof(i));
  BOOL* f = &i.bEnabled;
  for (BOOL b : flags) *f++ = b;
  i.nDateFormat = dateFormat;
  i.nTimeFormat = timeFormat;
  strcpy(i.szCamName, "Lobby");
  i.dBitRate = 512.4;
  i.nWidth = width;
  i.nHeight = 480;
  i.nFrameRate = 30;
  return i;
}

}  // namespace

TEST(QvOsdFormat, FormatsBothLines) {
  // enabled, date, time, number, name, bit rate, resolution
  const LineCase cases[] = {
      {"all of line 1", 1, Info({1, 0, 0, 1, 1, 1, 1}), "CAM3 Lobby 512Kbps 640x480 30fps"},
      {"number and name, trailing blank dropped", 1, Info({1, 0, 0, 1, 1, 0, 0}), "CAM3 Lobby"},
      {"no width", 1, Info({1, 0, 0, 0, 0, 0, 1}, 0, 1, -1), "30fps"},
      {"date format 7 as 0", 0, Info({1, 1, 0}, 7), "2009/05/01"},
      {"date format 1", 0, Info({1, 1, 0}, 1), "05/01/2009"},
      {"date format 2", 0, Info({1, 1, 0}, 2), "01/05/2009"},
      {"date format 3", 0, Info({1, 1, 0}, 3), "May 01,2009"},
      {"date format 4", 0, Info({1, 1, 0}, 4), "01 May,2009"},
      {"12-hour clock", 0, Info({1, 0, 1}, 0, 0), "PM01:02:03"},
      {"date and 24-hour time", 0, Info({1, 1, 1}), "2009/05/01 13:02:03"},
      {"line 0 ignores line 1 flags", 0, Info({1, 0, 0, 1, 1, 1, 1}), ""},
      {"disabled", 1, Info({0, 1, 1, 1, 1, 1, 1}), ""},
  };
  tm t{};
  t.tm_year = 109;
  t.tm_mon = 4;
  t.tm_mday = 1;
  t.tm_hour = 13;
  t.tm_min = 2;
  t.tm_sec = 3;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t out[256];
    out[0] = u'#';
    int len = -1;
    EXPECT_TRUE(CQvOsdFormat::FormatOsdLine(3, c.line, &t, &c.info, out, 256, &len));
    if (*c.expect == 0) {
      EXPECT_EQ(len, 0);
      EXPECT_EQ(out[0], u'#');  // untouched
    } else {
      EXPECT_EQ(len, static_cast<int>(strlen(c.expect)) + 1);
      EXPECT_EQ(QString::fromUtf16(out).toStdString(), c.expect);
    }
  }
}

TEST(QvOsdFormat, BadLineAndTooSmallBuffer) {
  OsdLineInfo info = Info({1, 0, 0, 1, 1, 1, 1});
  char16_t out[33];
  int len = -1;
  EXPECT_FALSE(CQvOsdFormat::FormatOsdLine(3, 2, nullptr, &info, out, 33, &len));
  EXPECT_EQ(len, 0);
  EXPECT_FALSE(CQvOsdFormat::FormatOsdLine(3, -1, nullptr, &info, out, 33, &len));
  // 33 units fit exactly; 32 do not.
  EXPECT_TRUE(CQvOsdFormat::FormatOsdLine(3, 1, nullptr, &info, out, 33, &len));
  EXPECT_EQ(len, 33);
  EXPECT_EQ(out[32], 0);
  out[0] = u'#';
  EXPECT_TRUE(CQvOsdFormat::FormatOsdLine(3, 1, nullptr, &info, out, 32, &len));
  EXPECT_EQ(len, 0);
  EXPECT_EQ(out[0], u'#');
  // A name of 48 bytes without terminator stays inside its field.
  memset(info.szCamName, 'N', sizeof(info.szCamName));
  char16_t wide[256];
  EXPECT_TRUE(CQvOsdFormat::FormatOsdLine(3, 1, nullptr, &info, wide, 256, &len));
  EXPECT_EQ(len, static_cast<int>(strlen("CAM3  512Kbps 640x480 30fps")) + 48 + 1);
}

TEST(QvOsdFormat, FontsSizesColoursAndOpacity) {
  CQvOsdFormat f;
  EXPECT_STREQ(f.m_szFaceName, "Tahoma");
  EXPECT_EQ(f.m_nPointSize, 9);
  ASSERT_NE(f.GetFont(100), nullptr);
  EXPECT_EQ(f.GetFont(100)->pixelSize(), 12);  // 9 points at 96 dpi
  EXPECT_EQ(f.GetFont(100)->weight(), QFont::Bold);

  int changed = -1;
  const QFont* before = f.GetFont(0);
  EXPECT_TRUE(f.SetFont("Tahoma", 9, TRUE, FALSE, TRUE, FALSE, &changed));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(f.GetFont(0), before);  // nothing made again

  EXPECT_FALSE(f.SetFont("", 9, 0, 0, 0, 0, &changed));
  EXPECT_FALSE(f.SetFont(std::string(128, 'F').c_str(), 9, 0, 0, 0, 0, &changed));
  EXPECT_FALSE(f.SetFont("Arial", 0, 0, 0, 0, 0, &changed));
  EXPECT_FALSE(f.SetFont("Arial", 129, 0, 0, 0, 0, &changed));
  EXPECT_EQ(changed, 1);
  EXPECT_STREQ(f.m_szFaceName, "Tahoma");

  ASSERT_TRUE(f.SetFont("Arial", 20, FALSE, TRUE, FALSE, TRUE, &changed));
  EXPECT_EQ(changed, 1);
  const struct {
    int height;
    int index;
    int size;
  } heights[] = {{501, 2, 18}, {500, 1, 12}, {301, 1, 12}, {300, 0, 8}, {1, 0, 8}, {0, -1, 20}, {-5, -1, 20}};
  for (const auto& h : heights) {
    SCOPED_TRACE(h.height);
    EXPECT_EQ(f.GetAutoFontIndex(h.height), h.index);
    EXPECT_EQ(f.GetFontSize(h.height), h.size);
    EXPECT_EQ(f.GetFont(h.height)->pixelSize(), (h.size * 96 + 36) / 72);
    EXPECT_TRUE(f.GetFont(h.height)->italic());
  }

  const struct {
    int value;
    int stored;
  } opacities[] = {{300, 255}, {256, 255}, {255, 255}, {0, 0}, {-5, 0}, {40, 40}};
  for (const auto& o : opacities) {
    f.SetBackgroundOpacity(o.value);
    EXPECT_EQ(f.m_nBkOpacity, o.stored) << o.value;
  }

  const struct {
    COLORREF font;
    COLORREF edge;
  } edges[] = {{RGB(255, 255, 0), RGB(0, 0, 0)},
               {RGB(0, 0, 255), RGB(255, 255, 255)},
               {RGB(127, 127, 127), RGB(255, 255, 255)},
               {RGB(128, 128, 128), RGB(0, 0, 0)}};
  for (const auto& e : edges) {
    f.SetFontColor(e.font);
    EXPECT_EQ(f.GetEdgeColor(), e.edge) << std::hex << e.font;
  }
}

TEST(QvOsdFormat, DefaultTablesByCardType) {
  for (int card : {0, 1, 2, 3}) {
    for (int i = 0; i < CQvOsdFormat::kDefaultCount; ++i) {
      const OsdDefaultFormat* d = CQvOsdFormat::GetDefaultOsdFormat(i, card);
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d->szFaceName, "Tahoma");
      EXPECT_EQ(d->nBkOpacity, card == 1 ? 0 : 40);
      EXPECT_EQ(d->nPointSize, i % 2 ? 10 : 9);
      EXPECT_EQ(static_cast<COLORREF>(d->crFontColor), i % 2 ? RGB(255, 255, 233) : RGB(255, 255, 128));
      EXPECT_EQ(static_cast<COLORREF>(d->crBkColor), RGB(0, 0, 255));
    }
  }
  EXPECT_EQ(CQvOsdFormat::GetDefaultOsdFormat(2, 0)->bShowDate, 1);
  EXPECT_EQ(CQvOsdFormat::GetDefaultOsdFormat(4, 0)->bShowCamName, 1);
  EXPECT_EQ(CQvOsdFormat::GetDefaultOsdFormat(5, 0)->bShowCamName, 0);
  EXPECT_EQ(CQvOsdFormat::GetDefaultOsdFormat(6, 0), nullptr);
  EXPECT_EQ(CQvOsdFormat::GetDefaultOsdFormat(-1, 1), nullptr);
}
