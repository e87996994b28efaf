// The search window without a recorder: the local machine's source fails
// with 218 and leaves the views empty, the folder items do nothing and the
// POS button stays hidden.
#include "Replon/search/DateTimeSearchDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Replon/recorddb/QvDb.h"
#include "Replon/search/RecordDiagram.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace {

using replon::CDateTimeSearchDlg;

struct SearchWindow : ::testing::Test {
  std::vector<std::unique_ptr<replon::ServerEntry>> servers;
  int current = 0, logins = 0;
  replon::CQvDb localIndex;
  clienttest::CRecordingUiServices ui;
  std::unique_ptr<CDateTimeSearchDlg> dlg;

  void SetUp() override {
    clienttest::EnsureQtApp();
    servers.push_back(std::make_unique<replon::ServerEntry>());
    servers[0]->name = servers[0]->address = "localhost";
    servers[0]->remotePlayback = 0;
    replon::DateTimeSearchServices s;
    s.serverCount = [this] { return static_cast<int>(servers.size()); };
    s.server = [this](int i) { return i >= 0 && i < static_cast<int>(servers.size()) ? servers[i].get() : nullptr; };
    s.currentIndex = [this] { return current; };
    s.setCurrentIndex = [this](int i) { current = i; };
    s.login = [this](int) { return ++logins, false; };
    s.channelLimit = [] { return 4; };
    s.localIndex = &localIndex;
    dlg = std::make_unique<CDateTimeSearchDlg>(s);
    dlg->OnInitDialog();
    dlg->resize(1000, 600);
  }
};

TEST_F(SearchWindow, TheLocalMachineFailsWith218AndTheFolderItemsDoNothing) {
  EXPECT_TRUE(ui.Calls().empty()) << "nothing is selected for an entry that is not logged in";
  for (int command : {CDateTimeSearchDlg::kCmdCurrentDirectory, CDateTimeSearchDlg::kCmdSelectFolder,
                      CDateTimeSearchDlg::kCmdRecentDummy, CDateTimeSearchDlg::kCmdLogViewer})
    dlg->OnCommand(command);
  EXPECT_TRUE(ui.Calls().empty());
  dlg->OnCommand(CDateTimeSearchDlg::kCmdLocalMachine);
  ASSERT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(ui.Calls()[0].rfind("MessageBox|Error|Fail to open file record database.", 0), 0u) << ui.Calls()[0];
  EXPECT_TRUE(dlg->Calendar()->dateTextFormat().isEmpty());
  ASSERT_EQ(dlg->DayTree()->topLevelItemCount(), 1);  // the root alone
  EXPECT_EQ(dlg->DayTree()->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(dlg->Search().DayIndex(), -1);
  EXPECT_EQ(logins, 0);
  EXPECT_FALSE(dlg->Action(CDateTimeSearchDlg::kCmdPosSearch)->isVisible());
  // OK without a choice stays open.
  dlg->accept();
  EXPECT_NE(dlg->result(), QDialog::Accepted);
}

// Before a day is chosen the range fields show today; a click in a time
// field and digits set it.
TEST_F(SearchWindow, TheRangeFieldsShowTodayAndTakeTypedTimes) {
  for (const char* name : {"1019", "1020"}) {
    auto* date = dlg->findChild<QDateEdit*>(name);
    ASSERT_NE(date, nullptr) << name;
    EXPECT_EQ(date->date(), QDate::currentDate()) << name;
  }
  dlg->show();
  QApplication::setActiveWindow(dlg.get());
  for (const char* name : {"1021", "1022"}) {
    auto* time = dlg->findChild<QTimeEdit*>(name);
    ASSERT_NE(time, nullptr) << name;
    QLineEdit* text = time->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(text->width() / 3, text->height() / 2));
    QTest::keyClicks(time, "134000");
    EXPECT_EQ(time->time(), QTime(13, 40, 0)) << name << ": " << time->text().toStdString();
  }
}

// The pointer's tip is not left on screen: not when the pointer goes on to
// the timeline's own scroll bars or zoom slider, nor when the dialog closes.
TEST_F(SearchWindow, TheTimelinesTipGoesWithThePointer) {
  dlg->show();
  replon::CRecordDiagram* diagram = dlg->Diagram();
  const QPoint plot(diagram->width() / 2, 10);  // the hour ruler: no day is shown
  QTest::mouseMove(diagram, plot);
  QMouseEvent move(QEvent::MouseMove, plot, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(diagram, &move);
  ASSERT_TRUE(diagram->Tip().Shown()) << "over the plot";
  for (QWidget* child : std::vector<QWidget*>{&diagram->HBar(), &diagram->ZoomSlider(), &diagram->VBar()}) {
    QApplication::sendEvent(diagram, &move);
    ASSERT_TRUE(diagram->Tip().Shown());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(child, &enter);
    EXPECT_FALSE(diagram->Tip().Shown()) << child->objectName().toStdString();
    EXPECT_FALSE(diagram->Tip().isVisible()) << child->objectName().toStdString();
  }
  QApplication::sendEvent(diagram, &move);
  ASSERT_TRUE(diagram->Tip().Shown());
  dlg->reject();
  EXPECT_FALSE(diagram->Tip().isVisible()) << "the dialog closed";
}

// At its smallest the dialog still shows a nine-channel recorder's rows
// above the timeline's bottom strip, where the zoom slider sits.
TEST_F(SearchWindow, NoCameraRowUnderTheZoomSlider) {
  dlg->resize(dlg->minimumSizeHint());
  dlg->show();
  QCoreApplication::processEvents();
  replon::CRecordDiagram* diagram = dlg->Diagram();
  const int rowsEnd = replon::CRecordTimeline::kHeader + 9 * replon::CRecordTimeline::kRowHeight;
  EXPECT_GE(diagram->ZoomSlider().geometry().top(), rowsEnd) << diagram->height();
  EXPECT_GE(diagram->HBar().geometry().top(), rowsEnd);
  dlg->reject();
}

}  // namespace

namespace {

// Pixels between the right edge of a and the left edge of b, both shown.
int GapBetween(QWidget* a, QWidget* b) {
  const QPoint aRight = a->mapTo(a->window(), QPoint(a->width(), 0));
  const QPoint bLeft = b->mapTo(b->window(), QPoint(0, 0));
  return bLeft.x() - aRight.x();
}

// The chosen range is drawn in a colour of its own, not in the legend's
// blue of "Record on Event" (nor its red): a range is no recording type.
TEST(RecordDiagramPicture, TheChosenRangeIsNoRecordingTypesColour) {
  clienttest::EnsureQtApp();
  int cameras = 1;
  std::vector<DayLogEntry> days(1);
  days[0].m_Date = ::CDateTime(2026, 5, 1, 0, 0, 0);
  replon::CRecordTimeline model(&cameras);
  model.m_pDays = &days;
  replon::CRecordDiagram diagram(model, nullptr);
  diagram.resize(700, 200);
  diagram.show();
  QCoreApplication::processEvents();
  model.SelectDay(0);
  model.Slider(0);  // the whole day in view
  model.SetMark(0, true);
  model.m_selStart = ::CDateTime(2026, 5, 1, 8, 0, 0);
  model.m_selEnd = ::CDateTime(2026, 5, 1, 16, 0, 0);
  const QImage shot = diagram.grab().toImage();
  const replon::RECT plot = model.PlotRect();
  // Inside a quarter, off its outlines.
  const int x = plot.left + model.TimeToX(::CDateTime(2026, 5, 1, 12, 7, 0));
  const QColor range = shot.pixelColor(x, replon::CRecordTimeline::kHeader + 4);
  for (int type : {1, 5}) {
    const replon::COLORREF c = replon::g_recordTypeColors[type];
    const QColor legend(clientkit::GetRValue(c), clientkit::GetGValue(c), clientkit::GetBValue(c));
    const int apart = std::abs(range.hue() - legend.hue());
    EXPECT_GT(std::min(apart, 360 - apart), 20) << "type " << type << ": " << range.name().toStdString();
  }
  // Nor the cells' white or grey: it shows.
  EXPECT_LT(range.lightness(), 235) << range.name().toStdString();
}

}  // namespace

// A day field and its time stand apart: a click just short of the time
// does not change the day.
TEST_F(SearchWindow, TheDayAndTimeFieldsStandApart) {
  dlg->show();
  QApplication::processEvents();
  EXPECT_GE(GapBetween(dlg->findChild<QDateEdit*>("1019"), dlg->findChild<QTimeEdit*>("1021")), 12);
  EXPECT_GE(GapBetween(dlg->findChild<QDateEdit*>("1020"), dlg->findChild<QTimeEdit*>("1022")), 12);
}
