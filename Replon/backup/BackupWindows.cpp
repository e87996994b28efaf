/*
 * Builds two modal windows over models that hold the state and make the decisions. In the first,
 * camera, page and media clicks reach the model at once, while dates, times, folder and log
 * options stay in the widgets until a size request or OK copies them over. In the second, a timer
 * steps the model and the whole list is redrawn from it after each step, until the model reports
 * itself closed. The signal handlers capture locals by reference, which holds because exec runs
 * inside the same function, so neither window may be turned into a non-modal one as it stands.
 */
#include "Replon/backup/BackupWindows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Replon/app/ReplonApp.h"
#include "Replon/backup/BackupText.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/TypedEdit.h"

namespace replon {

namespace ck = clientkit;

namespace {

// "file16.bmp" of the skin image table.
constexpr long kFolderPicture = 233;

// TranslateText changes its argument in place, so the literal is copied into a string first. The
// result is read as UTF-8.
QString Tr(const char* english) {
  std::string s = english;
  ck::QvTrans().TranslateText(s);
  return QString::fromStdString(s);
}

// Carries whole seconds only. FromQt is the way back, so a pick that the user leaves alone returns
// with the same date and time fields.
QDateTime ToQt(const ck::CDateTime& t) {
  return QDateTime(QDate(t.GetYear(), t.GetMonth(), t.GetDay()), QTime(t.GetHour(), t.GetMinute(), t.GetSecond()));
}

ck::CDateTime FromQt(const QDate& d, const QTime& t) {
  return ck::CDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression. The name is what findChild looks a widget up by.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace

// A false from OnInitDialog ends the call before any window exists. It has to run before the
// widgets are built, since they take their first values from the model.
bool ShowBackupDialog(CBackupDlg& model, QWidget* parent) {
  if (!model.OnInitDialog()) return false;
  QDialog dlg(parent);
  dlg.setWindowTitle(Tr("Backup Dialog"));
  auto* top = new QVBoxLayout(&dlg);
  auto* range = new QGridLayout();
  // A gap between a day and its time: a click just short of the time must
  // not land in the day.
  range->setHorizontalSpacing(16);
  auto* startDate = Named(new clientkit::CTypedEdit<QDateEdit>(&dlg), "startDate");
  auto* startTime = Named(new clientkit::CTypedEdit<QTimeEdit>(&dlg), "startTime");
  auto* endDate = Named(new clientkit::CTypedEdit<QDateEdit>(&dlg), "endDate");
  auto* endTime = Named(new clientkit::CTypedEdit<QTimeEdit>(&dlg), "endTime");
  startTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  endTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  const QDateTime s = ToQt(model.m_startPick), e = ToQt(model.m_endPick);
  startDate->setDate(s.date());
  startTime->setTime(s.time());
  endDate->setDate(e.date());
  endTime->setTime(e.time());
  range->addWidget(new QLabel(Tr("Start"), &dlg), 0, 0);
  range->addWidget(startDate, 0, 1);
  range->addWidget(startTime, 0, 2);
  range->addWidget(new QLabel(Tr("End"), &dlg), 1, 0);
  range->addWidget(endDate, 1, 1);
  range->addWidget(endTime, 1, 2);
  top->addLayout(range);

  auto* tabs = Named(new QTabBar(&dlg), "pages");
  const char* const pages[] = {"1-16", "17-32", "33-48", "49-64"};
  // PageCount may be at most 4, the number of labels in pages. The tabs are added before
  // currentChanged is connected, because adding the first tab makes it current and would otherwise
  // call OnPageChange during the setup.
  for (int p = 0; p < model.PageCount(); ++p) tabs->addTab(QString::fromLatin1(pages[p]));
  top->addWidget(tabs);
  auto* grid = new QGridLayout();
  // The same 16 boxes serve every tab; a page change only redraws their caption, check and enabled
  // state. The object name therefore gives the place on the page, not a fixed camera. Place 11
  // sits in row 11 / 8 = 1, column 11 % 8 = 3.
  QCheckBox* boxes[16];
  for (int n = 0; n < 16; ++n) {
    boxes[n] = new QCheckBox(&dlg);
    boxes[n]->setObjectName(QStringLiteral("camera%1").arg(n));
    grid->addWidget(boxes[n], n / 8, n % 8);
  }
  top->addLayout(grid);
  auto refresh = [&] {
    for (int n = 0; n < 16; ++n) {
      const BackupCameraBox& b = model.Box(n);
      boxes[n]->setText(QString::fromStdString(b.caption));
      // setChecked does not emit clicked, the signal connected below, so a redraw never comes back
      // to the model as a user's click.
      boxes[n]->setChecked(b.checked);
      boxes[n]->setEnabled(b.enabled);
    }
  };
  for (int n = 0; n < 16; ++n) {
    // n is captured by value because each box needs its own number after the loop has ended. Qt
    // has already flipped the box when clicked arrives; refresh then puts the model's answer over
    // it, which may differ, and may change other boxes too.
    QObject::connect(boxes[n], &QCheckBox::clicked, &dlg, [&, n] {
      model.OnCameraBox(n);
      refresh();
    });
  }
  QObject::connect(tabs, &QTabBar::currentChanged, &dlg, [&](int p) {
    model.OnPageChange(p);
    refresh();
  });
  auto* selection = new QHBoxLayout();
  auto* all = Named(new QPushButton(Tr("Select All"), &dlg), "selectAll");
  auto* none = Named(new QPushButton(Tr("Deselect All"), &dlg), "deselectAll");
  auto* size = Named(new QPushButton(Tr("Calculate Size"), &dlg), "calculateSize");
  selection->addWidget(all);
  selection->addWidget(none);
  selection->addWidget(size);
  top->addLayout(selection);

  auto* media = new QButtonGroup(&dlg);
  auto* cd = Named(new QRadioButton(Tr("Backup using CDROM"), &dlg), "cd");
  auto* dvd = Named(new QRadioButton(Tr("Backup using DVD"), &dlg), "dvd");
  auto* hd = Named(new QRadioButton(Tr("Backup on HardDisk"), &dlg), "hardDisk");
  media->addButton(cd, 0);
  media->addButton(dvd, 1);
  media->addButton(hd, 2);
  cd->setEnabled(model.CdEnabled());
  dvd->setEnabled(model.DvdEnabled());
  hd->setEnabled(model.HardDiskEnabled());
  // The button ids 0, 1 and 2 are the values of m_nMedia; a value without a button leaves all
  // three unchecked. Checking a button from code does not emit idClicked, so enableFolder is
  // called by hand further down.
  if (QAbstractButton* b = media->button(model.m_nMedia)) b->setChecked(true);
  auto* folderRow = new QHBoxLayout();
  auto* folder = Named(new QLineEdit(QString::fromStdString(model.m_strBackupFolder), &dlg), "folder");
  folder->setMaxLength(255);
  // The folder picture of the skin (the style's folder where the skin has
  // none), its picker's title as its tip.
  auto* browse = Named(new QPushButton(&dlg), "browse");
  const char* picture = ReplonApp().GetImagePathById(kFolderPicture);
  const QIcon skin = picture != nullptr ? QIcon(QString::fromLocal8Bit(picture)) : QIcon();
  // availableSizes is empty both when there is no path and when the file yields no picture, so
  // either case falls back to the style's icon.
  browse->setIcon(!skin.availableSizes().isEmpty() ? skin : dlg.style()->standardIcon(QStyle::SP_DirOpenIcon));
  browse->setToolTip(QString::fromStdString(BackupText(350)));
  folderRow->addWidget(cd);
  folderRow->addWidget(dvd);
  folderRow->addWidget(hd);
  folderRow->addWidget(folder);
  folderRow->addWidget(browse);
  top->addLayout(folderRow);
  auto enableFolder = [&] {
    folder->setEnabled(model.FolderEnabled());
    browse->setEnabled(model.FolderEnabled());
  };
  enableFolder();
  QObject::connect(media, &QButtonGroup::idClicked, &dlg, [&](int id) {
    // SetMedia must come before enableFolder, which asks the model whether the new medium uses a
    // folder.
    model.SetMedia(id);
    enableFolder();
  });
  QObject::connect(browse, &QPushButton::clicked, &dlg, [&] {
    // The dialog is handed the text now in the field, and the field changes only if it returns
    // true. The model learns of the folder later, through exchange.
    std::string chosen = folder->text().toStdString();
    if (ck::Ui().FolderDialog(0, BackupText(350), chosen)) folder->setText(QString::fromStdString(chosen));
  });

  auto* options = new QHBoxLayout();
  auto* event = Named(new QCheckBox(Tr("Backup Event Log"), &dlg), "eventLog");
  auto* system = Named(new QCheckBox(Tr("Backup System Log"), &dlg), "systemLog");
  auto* counter = Named(new QCheckBox(Tr("Backup Counter Log"), &dlg), "counterLog");
  auto* pos = Named(new QCheckBox(Tr("Backup POS Transaction"), &dlg), "posRecord");
  event->setChecked(model.m_bEventLog);
  event->setEnabled(model.EventLogEnabled());
  // A hidden box keeps its check state, so when the system or counter log box is not shown,
  // exchange hands the model back the value it came with.
  system->setChecked(model.m_bSystemLog);
  system->setVisible(model.SystemLogShown());
  counter->setChecked(model.m_bCounterLog);
  counter->setVisible(model.CounterLogShown());
  pos->setChecked(false);
  pos->setEnabled(model.PosEnabled());
  pos->setVisible(false);  // the compacted layout hides it
  options->addWidget(event);
  options->addWidget(system);
  options->addWidget(counter);
  options->addWidget(pos);
  top->addLayout(options);

  // Copies the widgets into the model. Camera checks and the medium are absent because the model
  // already has them from the clicks. For the same reason Cancel drops edits to dates, folder and
  // options made since the last exchange, but does not undo camera or media clicks.
  auto exchange = [&] {
    model.m_startPick = FromQt(startDate->date(), startTime->time());
    model.m_endPick = FromQt(endDate->date(), endTime->time());
    model.m_strBackupFolder = folder->text().toStdString();
    model.m_bEventLog = event->isChecked();
    model.m_bSystemLog = system->isChecked();
    model.m_bCounterLog = counter->isChecked();
    model.m_bPosRecord = pos->isChecked();
  };
  QObject::connect(all, &QPushButton::clicked, &dlg, [&] {
    model.OnSelectAll();
    refresh();
  });
  QObject::connect(none, &QPushButton::clicked, &dlg, [&] {
    model.OnDeselectAll();
    refresh();
  });
  QObject::connect(size, &QPushButton::clicked, &dlg, [&] {
    // The size must be worked out for the range now on screen, so the edits are handed over first.
    exchange();
    model.OnCalculateSize();
  });
  auto* buttons = new QHBoxLayout();
  auto* ok = Named(new QPushButton(Tr("OK"), &dlg), "ok");
  auto* cancel = Named(new QPushButton(Tr("Cancel"), &dlg), "cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
    exchange();
    // When OnOK returns false the dialog stays open with the user's entries in place.
    if (model.OnOK()) dlg.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  refresh();
  return dlg.exec() == QDialog::Accepted;
}

namespace {

// Escape and the window's close go through the model's Cancel.
class CProgressWindow : public QDialog {
 public:
  CProgressWindow(CBackupProgressDlg& model, QWidget* parent) : QDialog(parent), m_model(model) {}
  // The base reject runs only once the model is closed. Until then the window stays up, and Qt
  // ignores a close event that leaves the dialog visible, so the model decides when a cancel takes
  // effect.
  void reject() override {
    m_model.OnCancel();
    if (m_model.Closed()) QDialog::reject();
  }

 private:
  CBackupProgressDlg& m_model;
};

}  // namespace

// The return value comes from the model, not from exec; the Accepted or Rejected code set in
// refresh only ends the modal loop.
int ShowBackupProgress(CBackupProgressDlg& model, QWidget* parent) {
  CProgressWindow dlg(model, parent);
  dlg.setWindowTitle(Tr("Backup"));
  auto* top = new QVBoxLayout(&dlg);
  auto* list = Named(new QTableWidget(0, 4, &dlg), "files");
  list->setHorizontalHeaderLabels({Tr("No."), Tr("File Name"), Tr("Status"), Tr("Size")});
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {60, 400, 70, 70};
  for (int c = 0; c < 4; ++c) list->setColumnWidth(c, widths[c]);
  top->addWidget(list);
  auto* buttons = new QHBoxLayout();
  auto* pause = Named(new QPushButton(&dlg), "pause");
  auto* cancel = Named(new QPushButton(&dlg), "cancel");
  buttons->addWidget(pause);
  buttons->addWidget(cancel);
  top->addLayout(buttons);

  auto refresh = [&] {
    // A local copy of the rows keeps the string pointers in cells valid for the whole redraw.
    const std::vector<BackupRow> rows = model.Rows();
    list->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string* cells[] = {&rows[r].no, &rows[r].name, &rows[r].status, &rows[r].size};
      for (int c = 0; c < 4; ++c) {
        QTableWidgetItem* item = list->item(static_cast<int>(r), c);
        // A cell has no item until its row is first drawn. The table owns the item from setItem
        // on, and later redraws only change its text instead of allocating again every tick.
        if (!item) list->setItem(static_cast<int>(r), c, item = new QTableWidgetItem);
        item->setText(QString::fromStdString(*cells[c]));
      }
    }
    pause->setText(QString::fromStdString(model.PauseCaption()));
    pause->setEnabled(model.PauseEnabled());
    cancel->setText(QString::fromStdString(model.CancelCaption()));
    // done does not pass through the overridden reject, so a close that starts in the model does
    // not call OnCancel again.
    if (model.Closed()) dlg.done(model.ClosedWith() == ck::IDOK ? QDialog::Accepted : QDialog::Rejected);
  };
  QObject::connect(pause, &QPushButton::clicked, &dlg, [&] {
    model.OnPause();
    refresh();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dlg, [&] { dlg.reject(); });
  QTimer timer;
  // One Qt timer drives the model's timer ids 2 and 1, in that order, and a single redraw then
  // shows the outcome of both.
  QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
    model.OnTimer(2);
    model.OnTimer(1);
    refresh();
  });
  model.OnInitDialog();
  refresh();
  timer.start(100);
  // The model may already be closed after OnInitDialog. The done call in refresh then had no
  // running loop to end, and this check keeps a finished transfer from opening a window.
  if (!model.Closed()) dlg.exec();
  timer.stop();
  return model.Result();
}

}  // namespace replon
