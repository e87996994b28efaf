// What the playback grid draws over the engine's frames, read back from the
// frame presented to the grid window: the state badges, the dividers and
// the selected pane's frame, the OSD and POS lines and the zoom indicator.
#include <gtest/gtest.h>

#include <algorithm>

#include <QColor>
#include <QTest>

#include <map>

#include "Replon/tests/viewer/GridFixture.h"

using namespace replon;
using gridtest::GridTest;
namespace ck = clientkit;

namespace {

// A 30x30 picture of one colour as a BMP file; returns its path.
std::string Solid(const std::string& path, QColor c) {
  QImage image(30, 30, QImage::Format_RGB32);
  image.fill(c);
  EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
  return path;
}

bool Near(QRgb p, int r, int g, int b, int tolerance = 8) {
  return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
         std::abs(qBlue(p) - b) <= tolerance;
}

// Rows of the rectangle holding at least one pixel of the colour.
int RowsWith(const QImage& f, QRect r, int red, int green, int blue) {
  int rows = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    bool any = false;
    for (int x = r.left(); x <= r.right() && !any; ++x) any = Near(f.pixel(x, y), red, green, blue);
    rows += any ? 1 : 0;
  }
  return rows;
}

class GridOverlayTest : public GridTest {
 protected:
  void SetUp() override {
    m_grid->Overlay().SetStatePictures(Solid(Path("record.bmp"), Qt::blue), Solid(Path("available.bmp"), Qt::green));
    CQvScreenWnd::ResetPaneStates();
    ck::CQvOsdFormat& osd = ck::CameraOsdFormat();
    m_saved = {osd.m_crBkColor, osd.m_nBkOpacity};
    osd.m_crBkColor = ck::RGB(255, 0, 255);
    ck::CQvOsdFormat& pos = ck::PosOsdFormat();
    m_savedPos = {pos.m_crBkColor, pos.m_nBkOpacity};
    pos.m_crBkColor = ck::RGB(0, 255, 255);
    m_viewer.osd.translucent = 0;
    m_viewer.osd.posTranslucent = 0;
  }
  void TearDown() override {
    CQvScreenWnd::ResetPaneStates();
    ck::CameraOsdFormat().m_crBkColor = m_saved.first;
    ck::CameraOsdFormat().m_nBkOpacity = m_saved.second;
    ck::PosOsdFormat().m_crBkColor = m_savedPos.first;
    ck::PosOsdFormat().m_nBkOpacity = m_savedPos.second;
  }
  std::pair<ck::COLORREF, int> m_saved, m_savedPos;
};

TEST_F(GridOverlayTest, NotAvailableWinsOverNotRecording) {
  OpenChannels(4);
  SetLayout(3);
  StartRendering();
  m_grid->Model().OnPaneStateMessage(kGridMsgNotRecord, 0, 1);
  m_grid->Model().OnPaneStateMessage(kGridMsgNotAvailable, 0, 1);
  m_grid->Model().OnPaneStateMessage(kGridMsgNotRecord, 1, 1);
  const QImage f = Frame();
  ASSERT_FALSE(f.isNull());
  // 30x30 badges at the top-right corner of each 320x240 pane, 2 px in.
  EXPECT_TRUE(Near(f.pixel(288 + 15, 2 + 15), 0, 255, 0)) << std::hex << f.pixel(303, 17);
  EXPECT_TRUE(Near(f.pixel(608 + 15, 2 + 15), 0, 0, 255)) << std::hex << f.pixel(623, 17);
  const QRgb plain = f.pixel(288 + 15, 242 + 15);
  EXPECT_FALSE(Near(plain, 0, 0, 255) || Near(plain, 0, 255, 0)) << std::hex << plain;
}

TEST_F(GridOverlayTest, OnlyTheGridLayoutsHaveDividersAndASelectedFrame) {
  OpenChannels(4);
  StartRendering();
  const struct {
    int layout;
    bool lines;
  } cases[] = {{1, false}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    SetLayout(c.layout);
    const QImage f = Frame();
    ASSERT_FALSE(f.isNull());
    // The vertical divider at x = 319, 320 below the selected pane, the
    // horizontal one at y = 239, 240 right of it, the frame on pane 0.
    EXPECT_EQ(Near(f.pixel(320, 300), 56, 52, 49, 0), c.lines) << c.layout;
    EXPECT_EQ(Near(f.pixel(500, 240), 56, 52, 49, 0), c.lines) << c.layout;
    EXPECT_EQ(Near(f.pixel(0, 100), 128, 50, 50, 0), c.lines) << c.layout;
    EXPECT_EQ(Near(f.pixel(1, 100), 128, 50, 50, 0), c.lines) << c.layout;
  }
}

TEST_F(GridOverlayTest, OsdLinesStartAtTheTopLeftOfOpenPanesOnly) {
  OpenChannels(5);
  SetLayout(4);
  StartRendering();
  const QImage f = Frame();
  ASSERT_FALSE(f.isNull());
  const int w = 640 / 3, h = 480 / 3;
  for (int pane = 0; pane < 9; ++pane) {
    const QRect corner((pane % 3) * w + 2, (pane / 3) * h + 2, 30, 30);
    const int rows = RowsWith(f, corner, 255, 0, 255);
    if (pane < 5) {
      EXPECT_GT(rows, 8) << pane;
      EXPECT_TRUE(Near(f.pixel(corner.left(), corner.top()), 255, 0, 255)) << pane;
    } else {
      EXPECT_EQ(rows, 0) << pane;
    }
  }
}

TEST_F(GridOverlayTest, PosTextFollowsItsEntry) {
  OpenChannels(1);
  SetLayout(2);
  StartRendering();
  m_viewer.osd.enabled = 0;
  m_viewer.osd.posEnabled = 1;
  m_viewer.hasPos = true;
  m_viewer.pos.wholePane = false;
  m_viewer.pos.rect = RECT{0, 500, 1000, 1000};  // the lower half
  m_viewer.pos.period = 1;
  m_viewer.pos.elapsedSeconds = 1;  // a rotation would skip the first line
  const QRect lower(0, 240, 640, 240);
  const struct {
    std::string text;
    int lines;
  } entries[] = {{"", 0}, {"TOTAL 12.00", 1}, {"TOTAL 12.00\r\nTOTAL 12.00", 2}};  // rows as the glyphs have them
  int oneLine = 0;
  for (const auto& e : entries) {
    m_viewer.pos.text = e.text;
    m_viewer.pos.lineCount = e.lines;
    const int rows = RowsWith(Frame(), lower, 0, 255, 255);
    if (e.lines == 0) {
      EXPECT_EQ(rows, 0) << "an empty entry drew its box";
    } else if (e.lines == 1) {
      oneLine = rows;
    } else {
      EXPECT_EQ(rows, 2 * oneLine) << "a text that fits was rotated";
    }
  }
  EXPECT_GT(oneLine, 5);
  // Nothing above the entry's rectangle, and nothing without POS data.
  EXPECT_EQ(RowsWith(Frame(), QRect(0, 0, 640, 230), 0, 255, 255), 0);
  m_viewer.hasPos = false;
  EXPECT_EQ(RowsWith(Frame(), lower, 0, 255, 255), 0);
}

TEST_F(GridOverlayTest, ZoomIndicatorShowsOnZoomedPanesOnly) {
  OpenChannels(4);
  SetLayout(3);
  StartRendering();
  m_viewer.osd.enabled = 0;
  // Pane 0's text area is (1, 1)-(319, 239): the box spans 90-99 % of it.
  const QPoint inBox(1 + 318 * 0.95, 1 + 238 * 0.91), sameInPane1(inBox.x() + 320, inBox.y());
  const QImage before = Frame();
  m_player->ZoomIn(0);
  m_player->ZoomIn(0);
  const QImage after = Frame();
  EXPECT_NE(before.pixel(inBox), after.pixel(inBox));
  EXPECT_EQ(before.pixel(sameInPane1), after.pixel(sameInPane1));
}

// Each open channel's picture fills its own cell; the rest stay black.
TEST_F(GridOverlayTest, EveryLayoutShowsEachChannelInItsCell) {
  m_viewer.osd.enabled = 0;
  const struct { int channels, layout; } cases[] = {{1, 2}, {4, 3}, {5, 4}, {10, 5}, {16, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels");
    m_player->Stop();
    m_player->CloseChannel(-1);
    m_player->RunCommands();
    // Channel k's pictures have luma 15 k + the frame's number.
    for (int ch = 0; ch < c.channels; ++ch) {
      Attach(ch, WriteFile("c" + std::to_string(ch) + ".rec", Frames(30, 10, 15 * ch, 100)), 3000);
    }
    SetLayout(c.layout);
    TakeShown();
    StartRendering();
    std::map<int, int> luma;
    for (const playertest::Shown& s : TakeShown()) luma[s.channel] = s.luma;
    ASSERT_EQ(luma.size(), static_cast<size_t>(c.channels));
    const QImage f = Frame();
    const int n = GridDimension(c.layout), w = 640 / n, h = 480 / n;
    for (int pane = 0; pane < n * n; ++pane) {
      const QRect inside((pane % n) * w + 6, (pane / n) * h + 6, w - 12, h - 12);
      double sum = 0;
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) sum += qGreen(f.pixel(x, y));
      }
      const double mean = sum / (inside.width() * inside.height());
      // Grey (chroma 128) in limited range: luma 16 shows black, 235 white.
      const double want = pane < c.channels ? std::min(255.0, std::max(0.0, (luma[pane] - 16) * 255.0 / 219.0)) : 0;
      EXPECT_NEAR(mean, want, 3) << "pane " << pane;
    }
  }
}

// The search view: the picture's frame, the rubber band while a rectangle
// is drawn, then the region it was added to.
TEST_F(GridOverlayTest, SearchViewDrawsTheBandAndTheRegion) {
  OpenChannels(1);
  SetLayout(0);
  m_player->SetSearchPictureSize(320, 240);
  StartRendering();
  m_player->SetPlayMode(1);
  m_player->RunCommands();
  m_grid->SetRegionDrawing(1, 1);
  m_viewer.osd.enabled = 0;
  const QImage plain = Frame();
  // The frame two pixels outside the picture at (160, 120).
  EXPECT_TRUE(Near(plain.pixel(158, 200), 0, 120, 215, 0)) << std::hex << plain.pixel(158, 200);
  EXPECT_FALSE(Near(plain.pixel(159, 200), 0, 120, 215, 0));

  QTest::mousePress(m_grid.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 150));
  QMouseEvent move(QEvent::MouseMove, QPoint(260, 210), m_grid->mapToGlobal(QPoint(260, 210)), Qt::NoButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(m_grid.get(), &move);
  m_player->RunCommands();
  const QImage band = Frame();
  EXPECT_TRUE(Near(band.pixel(200, 180), 255, 255, 0, 0)) << "band outline";
  const QRgb inBand = band.pixel(230, 180);
  EXPECT_GT(qRed(inBand), qRed(plain.pixel(230, 180)) + 40);
  EXPECT_LT(qBlue(inBand), qRed(inBand));

  QTest::mouseRelease(m_grid.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(260, 210));
  m_player->RunCommands();
  const QImage region = Frame();
  const QRgb inRegion = region.pixel(230, 180);
  EXPECT_GT(qRed(inRegion), qGreen(inRegion) + 40) << std::hex << inRegion;
  EXPECT_EQ(region.pixel(300, 300), plain.pixel(300, 300));
}

TEST(GridOverlayText, ZoomFactorIsTheSquareOfTheMagnification) {
  const struct {
    float scale;
    const char* text;
  } cases[] = {{0.5f, "4.0x"}, {1 / 1.1f, "1.2x"}, {1 / 8.0f, "64.0x"}, {1.0f, "1.0x"}};
  for (const auto& c : cases) EXPECT_EQ(ZoomFactorText(c.scale), c.text) << c.scale;
}

TEST(GridOverlayText, LongPosTextsRotateAfterTheirFixedLines) {
  const struct {
    int count, fit, fixed, period, seconds, first, last;
  } cases[] = {
      {2, 2, 0, 1, 1, 1, 0},   // fits: nothing skipped
      {2, 5, 0, 1, 59, 1, 0},  // fits with room
      {5, 3, 1, 2, 6, 2, 4},   // 6 / 2 = 3 lines after the one fixed
      {5, 3, 1, 2, 10, 2, 1},  // 5 mod 5 = 0: back to the start
      {5, 3, 1, 0, 10, 1, 0},  // no period: no rotation
      {4, 1, 0, 5, 14, 1, 2},
  };
  for (const auto& c : cases) {
    int first = 0, last = 0;
    PosSkippedLines(c.count, c.fit, c.fixed, c.period, c.seconds, first, last);
    if (c.last < c.first) {
      EXPECT_LT(last, first) << c.count << " " << c.fit << " " << c.seconds;
    } else {
      EXPECT_EQ(first, c.first) << c.count << " " << c.fit << " " << c.seconds;
      EXPECT_EQ(last, c.last) << c.count << " " << c.fit << " " << c.seconds;
    }
  }
}

}  // namespace
