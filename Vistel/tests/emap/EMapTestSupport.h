// Support of the e-map window tests: a recorder entry in a server manager
// (logged in on a scripted peer when one is given), the viewer's e-map
// files, icons of plain colours in the store and the window itself.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>

#include "Vistel/emap/EMapAddMap.h"
#include "Vistel/emap/EMapDeviceTree.h"
#include "Vistel/emap/EMapDlg.h"
#include "Vistel/emap/EMapPreviewWnd.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteCamera.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

namespace emaptest {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Icon colours: the camera icon is red on its left half and blue on its
// right, so a turn shows; the others are one colour each.
constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
const QRgb kIconColour[11] = {0,          kRed,       0xFFFF00FF, 0xFF00A000, 0xFF606060, 0xFFFFFF00,
                              0xFF804000, 0xFF00FFFF, 0xFF00C0C0, 0xFF000000, 0xFFFF8000};

inline void WriteIcons(const std::string& folder) {
  for (int i = 1; i <= 10; ++i) {
    const int side = i == 2 ? 20 : i >= 8 ? 12 : 16;
    QImage icon(side, side, QImage::Format_ARGB32);
    icon.fill(kIconColour[i]);
    if (i == 1) {
      QPainter p(&icon);
      p.fillRect(8, 0, 8, 16, QColor::fromRgba(kBlue));
    }
    icon.save(QString::fromStdString(folder + "indicator" + std::to_string(i) + ".tif"), "TIFF");
  }
}

inline std::string WritePicture(const std::string& path, int w, int h, QRgb colour = 0xFFE0E0E0) {
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(colour);
  picture.save(QString::fromStdString(path), "JPEG");
  return path;
}

inline bool Near(QRgb a, QRgb b, int tolerance = 40) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Makes records for tests.
inline vistel::EMapIndicator* AddRecord(vistel::EMapIndicatorList& list, int device, const std::string& parent,
                                        float x = 0, float y = 0) {
  auto* r = new vistel::EMapIndicator;
  r->DeviceID = device;
  r->x = x;
  r->y = y;
  r->sParentMapName = parent;
  r->bIO = vistel::IsEMapIODevice(device);
  r->bPOS = vistel::IsEMapPosDevice(device);
  list.emplace_back(r);
  return r;
}

inline vistel::EMapIndicator* AddMap(vistel::EMapIndicatorList& list, const std::string& name,
                                     const std::string& parent, const std::string& picture) {
  vistel::EMapIndicator* r = AddRecord(list, -1, parent);
  r->bMap = 1;
  r->bMapRoot = parent.empty();
  r->sMapName = name;
  r->sMapImageFileName = picture;
  return r;
}

// Runs fn on the map dialog once it shows (from the dialog's own loop).
inline void OnMapDialog(std::function<void(vistel::CEMapAddMap&)> fn) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<vistel::CEMapAddMap*>(w);
      if (d && d->isVisible()) {
        timer->stop();
        timer->deleteLater();
        fn(*d);
        return;
      }
    }
  });
  timer->start(5);
}

class CEMapWindowFixture {
 public:
  // With a peer the recorder is logged in there; cameras and the edit
  // right as given.
  explicit CEMapWindowFixture(clienttest::CScriptedQvspPeer* peer = nullptr, std::vector<int> cameras = {10001},
                              bool editRight = true, const char* ioDevices = nullptr) {
    clienttest::EnsureQtApp();
    vistel::CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = 5150;
    record.m_nEMap = 1;
    record.m_bEditEMap = editRight ? 1 : 0;
    if (peer) {
      record.m_Client.SetPort(peer->Port());
      record.m_strUrl = peer->Url().c_str();
      record.m_bLoggedIn = 1;
      record.m_dwSessionNo = 5;
    }
    for (int c : cameras) {
      auto* cam = new vistel::CRemoteCamera;
      cam->m_nCameraId = c;
      cam->m_strName = "Cam" + std::to_string(c);
      cam->m_pServer = &record;
      record.m_Cameras.push_back(cam);
    }
    if (ioDevices) record.ParseIODevices2(ioDevices);
    mgr.AddServer(record);
    record.m_bLoggedIn = 0;
    mgr.SetServerFlag(1, 0);
    mgr.SetInstance(kInstance);
    vistel::SetInstanceServerMgr(kInstance, &mgr);
    folder = files.StoreFolder(1);
    WriteIcons(folder);
    dlg.reset(new vistel::CEMapDlg(files));
    dlg->SetInstance(kInstance);
  }
  ~CEMapWindowFixture() {
    dlg.reset();
    vistel::SetInstanceServerMgr(kInstance, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Open() {
    dlg->SetServer(1, -1);
    dlg->show();
    dlg->Canvas()->setFixedSize(vistel::kEMapRefWidth, vistel::kEMapRefHeight);
    QApplication::processEvents();
  }
  vistel::CEMapPreviewWnd& Canvas() { return *dlg->Canvas(); }
  QRgb Pixel(int x, int y) { return Canvas().grab().toImage().pixel(x, y); }
  // The canvas position of a record's icon box.
  QPoint BoxOf(const vistel::EMapIndicator* r) {
    int x = static_cast<int>(r->x), y = static_cast<int>(r->y);
    Canvas().MapToCanvas(x, y);
    return QPoint(x, y);
  }
  // A move with the left button held (QTest's moves carry no button).
  static void Drag(QWidget* w, QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  void Click(QPoint p) { QTest::mouseClick(&Canvas(), Qt::LeftButton, Qt::NoModifier, p); }
  vistel::EMapIndicatorList& List() { return files.List(); }

  static constexpr int kInstance = 41;
  clienttest::CRecordingUiServices ui;
  vistel::CRemoteServerMgr mgr;
  vistel::CEMapFiles files{mgr};
  std::string folder;
  std::unique_ptr<vistel::CEMapDlg> dlg;
};

// The first clientkit::Ui() call holding text.
inline bool Called(clienttest::CRecordingUiServices& ui, const std::string& text) {
  for (const std::string& c : ui.Calls())
    if (c.find(text) != std::string::npos) return true;
  return false;
}

inline QTreeWidgetItem* DeviceItem(vistel::CEMapDeviceTree& tree, int device) {
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree.topLevelItem(i);
    for (int c = 0; c < top->childCount(); ++c)
      if (vistel::CEMapDeviceTree::ItemDevice(top->child(c)) == device &&
          vistel::CEMapDeviceTree::ItemDevice(top) == -2)
        return top->child(c);
  }
  return nullptr;
}

// Drags the device's tree item onto the canvas point with the mouse.
inline void DragDevice(vistel::CEMapDlg& dlg, int device, QPoint canvasPoint) {
  vistel::CEMapDeviceTree& tree = *dlg.Tree();
  QTreeWidgetItem* item = DeviceItem(tree, device);
  ASSERT_NE(item, nullptr);
  const QPoint start = tree.visualItemRect(item).center();
  QWidget* vp = tree.viewport();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, start);
  CEMapWindowFixture::Drag(vp, start + QPoint(30, 0));
  const QPoint drop = vp->mapFromGlobal(dlg.Canvas()->mapToGlobal(canvasPoint));
  CEMapWindowFixture::Drag(vp, drop);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, drop);
}

}  // namespace emaptest
