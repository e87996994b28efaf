// The event grid against an owner window on the message bus: what it asks,
// what it posts, its rows and its colour swatches.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Replon/search/EventGrid.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/tests/support/QtApp.h"

using namespace replon;
namespace ck = clientkit;

namespace {

// Fixture whose message window plays the grid's owner. Two queries are answered at once from
// m_shown and m_colors; whatever else arrives is logged as "message,wParam,lParam". The grids are
// locals of the test bodies, so they are gone before m_parent, which as a Qt parent would delete
// any children it still had.
class EventGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    for (int k = 0; k < 7; ++k) {
      m_shown[k] = k % 2;
      // Gives every event its own grey, from 0x010101 to 0x070707, so a colour taken from the
      // wrong index shows up. Equal bytes also make the red and blue order irrelevant here.
      m_colors[k] = 0x010101u * static_cast<ck::COLORREF>(k + 1);
    }
    m_owner = ck::CreateMessageWindow(m_loop, [this](ck::HWND, UINT msg, ck::WPARAM w, ck::LPARAM l) -> ck::LRESULT {
      if (msg == WM_EVENTGRID_GETSHOW) return m_shown[w];
      // The colour query is answered with an address, not a value, so m_colors has to stay in
      // place while a grid may ask.
      if (msg == WM_EVENTGRID_GETCOLOR) return reinterpret_cast<ck::LRESULT>(&m_colors[w]);
      m_posted.push_back(std::to_string(msg) + "," + std::to_string(w) + "," + std::to_string(l));
      return 0;
    });
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(400, 300);
  }
  // The window goes before m_loop, the message loop it was created on.
  void TearDown() override { ck::DestroyMessageWindow(m_owner); }
  // Posted messages wait in the loop until it is dispatched, so the log is complete only after
  // this call.
  std::vector<std::string> Posted() {
    m_loop.DispatchPending();
    return m_posted;
  }
  // visualRect is in viewport coordinates, hence the click on the viewport rather than on the
  // grid. The parent must be shown first so that the cells are laid out.
  void ClickCell(CQvEventGrid& grid, int row, int column) {
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }

  ck::CMessageLoop m_loop;
  ck::HWND m_owner = 0;
  int m_shown[7];
  ck::COLORREF m_colors[7];
  std::vector<std::string> m_posted;
  std::unique_ptr<QWidget> m_parent;
};

TEST_F(EventGridTest, RowsOfBothFormsWithTheOwnersFlagsAndColours) {
  CQvEventGrid general;
  // Without a created grid there are no rows to ask, so the name is the number as text and the
  // colour is the default red.
  EXPECT_EQ(general.Name(6), "6");  // before creation
  EXPECT_EQ(general.Color(0), 255u);
  ASSERT_TRUE(general.CreateGrid(QRect(0, 0, 300, 200), m_parent.get(), m_owner, nullptr, FALSE));
  EXPECT_EQ(general.objectName(), "1");
  ASSERT_EQ(general.RowCount(), 6);
  ASSERT_EQ(general.model()->rowCount(), 6);
  const char* names[] = {"General Motion", "Foreign Object", "Missing Object",
                         "Focus Lost",     "Camera Block",   "Signal Lost"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(general.model()->index(k, 2).data().toString().toStdString(), names[k]);
    EXPECT_EQ(general.model()->index(k, 0).data(Qt::CheckStateRole).toInt(), k % 2 ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(general.Color(k), m_colors[k]);
  }
  EXPECT_EQ(general.model()->headerData(1, Qt::Horizontal).toString(), "Color");
  EXPECT_EQ(general.model()->headerData(2, Qt::Horizontal).toString(), "Event Type");
  EXPECT_EQ(general.columnWidth(0), 25);
  EXPECT_GE(general.columnWidth(1), 75);
  const QFontMetrics fm(general.font());
  const int widest = fm.horizontalAdvance("General Motion") > fm.horizontalAdvance("Missing Object")
                         ? fm.horizontalAdvance("General Motion")
                         : fm.horizontalAdvance("Missing Object");
  // The expected width depends on the font in use, so it is computed: a widest name of 110 pixels
  // gives 140, one of 130 gives 150.
  EXPECT_EQ(general.columnWidth(2), widest < 120 ? 140 : widest + 20);

  // The swatch is what the list paints in the colour column.
  m_parent->show();
  const QImage shot = general.viewport()->grab().toImage();
  const QRect cell = general.visualRect(general.model()->index(0, 1));
  EXPECT_EQ(shot.pixel(cell.center()), qRgb(1, 1, 1));
  // One pixel inside the corner is still the white edge around the swatch.
  EXPECT_EQ(shot.pixel(cell.topLeft() + QPoint(1, 1)), qRgb(255, 255, 255));

  CQvEventGrid recorder;
  ASSERT_TRUE(recorder.CreateGrid(QRect(0, 0, 300, 200), m_parent.get(), m_owner, nullptr, TRUE));
  ASSERT_EQ(recorder.RowCount(), 2);
  EXPECT_EQ(recorder.model()->index(0, 2).data().toString(), "Signal Lost");
  EXPECT_EQ(recorder.model()->index(1, 2).data().toString(), "Motion From Camera");
  EXPECT_EQ(recorder.Shown(1), 1);
  // The owner is asked by row number, not by kind of event: "Motion From Camera" takes colour 1
  // because it is row 1 of this form.
  EXPECT_EQ(recorder.Color(1), m_colors[1]);
  // Creating both grids only queried the owner; nothing was posted to it.
  EXPECT_TRUE(Posted().empty());

  CQvEventGrid orphan;
  // Without a parent widget, creation fails.
  EXPECT_FALSE(orphan.CreateGrid(QRect(), nullptr, m_owner, nullptr, FALSE));
}

TEST_F(EventGridTest, ClicksPostFlagsAndColoursAndRepaintTheTimeline) {
  CQvEventGrid grid;
  int repaints = 0;
  std::vector<ck::COLORREF> offered;
  std::vector<bool> answers = {false, true};
  grid.SetTimelineRepaint([&] { ++repaints; });
  grid.SetColorChooser([&](QWidget*, ck::COLORREF& c) {
    offered.push_back(c);
    // Calls are matched to answers by position. There are two answers, so the test may open the
    // chooser only twice.
    const bool ok = answers[offered.size() - 1];
    if (ok) c = 0x123456;
    else c = 0x999999;  // a cancelled dialog's value is not taken
    return ok;
  });
  ASSERT_TRUE(grid.CreateGrid(QRect(0, 0, 300, 200), m_parent.get(), m_owner, nullptr, FALSE));
  m_parent->show();

  ClickCell(grid, 2, 0);
  EXPECT_EQ(grid.Shown(2), 1);
  ClickCell(grid, 1, 0);
  EXPECT_EQ(grid.model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  ClickCell(grid, 3, 1);  // cancelled
  ClickCell(grid, 3, 1);  // chosen
  ClickCell(grid, 3, 2);  // the name: nothing
  // Both calls are offered the original colour, which shows that the cancelled 0x999999 was
  // dropped.
  EXPECT_EQ(offered, std::vector<ck::COLORREF>({m_colors[3], m_colors[3]}));
  EXPECT_EQ(grid.Color(3), 0x123456u);
  // A cancelled choice is still posted, with the colour unchanged. Together with the two check box
  // clicks that makes four messages and four repaints; the click on the name adds neither.
  EXPECT_EQ(Posted(), std::vector<std::string>({"11034,2,1", "11034,1,0", "11033,3," + std::to_string(m_colors[3]),
                                                "11033,3," + std::to_string(0x123456)}));
  EXPECT_EQ(repaints, 4);
}

// Both sides must exceed ten pixels: 10 x 30 draws nothing, 11 x 11 does. The return value and the
// corner pixel must agree, the corner staying black when nothing is drawn.
TEST(EventGridSwatch, NoSwatchInCellsOfTenPixelsOrLess) {
  clienttest::EnsureQtApp();
  // COLORREF keeps red in the low byte, so this has to come out as qRgb(255, 0, 0).
  const ck::COLORREF red = 0x0000FF;
  const struct {
    int w, h;
    bool drawn;
  } cells[] = {{10, 30, false}, {30, 10, false}, {10, 10, false}, {11, 11, true}, {20, 20, true}};
  for (const auto& c : cells) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    EXPECT_EQ(CQvEventGrid::DrawSwatch(p, QRect(0, 0, c.w, c.h), red), c.drawn) << c.w << "x" << c.h;
    // Painting is ended before the image is read back.
    p.end();
    EXPECT_EQ(img.pixel(0, 0), c.drawn ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << c.w << "x" << c.h;
  }
  // 20 x 20: white edge, colour from 2 to 15, its shadow to 17.
  QImage img(20, 20, QImage::Format_RGB32);
  QPainter p(&img);
  // This image is not filled beforehand, so the white pixels checked below have to be painted by
  // DrawSwatch.
  CQvEventGrid::DrawSwatch(p, QRect(0, 0, 20, 20), red);
  p.end();
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(15, 15), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(16, 16), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(img.pixel(17, 17), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(img.pixel(18, 18), qRgb(255, 255, 255));
  // The shadow is shifted right as well as down: its bottom row is grey at x = 17 but still white
  // at x = 3.
  EXPECT_EQ(img.pixel(3, 17), qRgb(255, 255, 255));
}

}  // namespace
