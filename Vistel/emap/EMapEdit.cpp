// The editing operations of the e-map window: placing devices, rotating
// and deleting indicators, adding and editing maps with their pictures,
// uploading the e-map and discarding the changes.
#include <QPushButton>
#include <QTreeWidgetItem>
#include <algorithm>
#include <filesystem>
#include <set>

#include "Vistel/emap/EMapAddMap.h"
#include "Vistel/emap/EMapDeviceTree.h"
#include "Vistel/emap/EMapDlg.h"
#include "Vistel/emap/EMapPreviewWnd.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "base/QvClock.h"
#include "clientkit/platform/UiServices.h"

namespace fs = std::filesystem;

namespace vistel {

namespace {

constexpr int kMaxCopyNames = 9999;

void Error(UINT id, const char* english) {
  clientkit::Ui().MessageBox(0, ModelString(id, english), ModelString(123, "Error"), clientkit::MB_ICONERROR);
}

void UploadError() { Error(34083, "Fail to upload E-map files, please try again."); }

void DeleteFiles(const std::vector<std::string>& paths) {
  std::error_code ec;
  for (const std::string& p : paths) fs::remove(p, ec);
}

// Letters, digits and "()-<>_" keep a picture's name.
bool PlainPictureBase(const std::string& base) {
  for (char c : base)
    if (!isalnum(static_cast<unsigned char>(c)) && std::string("()-<>_").find(c) == std::string::npos) return false;
  return true;
}

}  // namespace

EMapIndicator* CEMapDlg::AddIndicator(const QPoint& global, const std::string& parentMap, bool isMap,
                                      const std::string& mapName, const std::string& picture, QTreeWidgetItem* item,
                                      bool root) {
  const QPoint p = m_pCanvas->mapFromGlobal(global);
  int x = p.x(), y = p.y();
  m_pCanvas->ClampIconPos(x, y);
  m_pCanvas->CanvasToMap(x, y);
  auto* r = new EMapIndicator;
  r->x = static_cast<float>(x);
  r->y = static_cast<float>(y);
  r->sParentMapName = parentMap;
  r->bMap = isMap ? 1 : 0;
  r->bMapRoot = root ? 1 : 0;
  r->sMapName = mapName;
  r->sMapImageFileName = picture;
  r->hTreeItem = item;
  if (!isMap) {
    r->DeviceID = m_pTree->GetCurDevice();
    r->bIO = IsEMapIODevice(r->DeviceID) ? 1 : 0;
    r->bPOS = IsEMapPosDevice(r->DeviceID) ? 1 : 0;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    List().emplace_back(r);
  }
  Redraw();
  m_bModified = true;
  EnableUpload(true);
  return r;
}

void CEMapDlg::OnRotate() {
  EMapIndicator* s = m_pSelected;
  if (s == nullptr || !s->IsCamera()) return;
  s->direction = (s->direction + 45) % 360;
  Redraw();
  m_bModified = true;
  EnableUpload(true);
}

void CEMapDlg::OnDelete() {
  if (m_bEditMode && m_pSelected && !m_pSelected->bMapRoot) {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    DeleteIndicator(m_pSelected);
    for (size_t i = List().size(); i-- > 0;)
      if (!List()[i]) List().erase(List().begin() + static_cast<long>(i));
    m_pAddMap->setEnabled(CanAddMap());
  }
  m_pSelected = nullptr;
  m_pTree->update();
  Redraw();
  UpdateButtons();
}

void CEMapDlg::DeleteIndicator(EMapIndicator* record) {
  std::set<EMapIndicator*> seen;
  DeleteIndicator(record, seen);
}

// Maps of one name would reach each other again: each record goes once.
void CEMapDlg::DeleteIndicator(EMapIndicator* record, std::set<EMapIndicator*>& seen) {
  if (record == nullptr || !seen.insert(record).second) return;
  if (record->bMap) {
    for (size_t i = 0; i < List().size(); ++i) {
      EMapIndicator* child = List()[i].get();
      if (child && child != record && child->sParentMapName == record->sMapName) DeleteIndicator(child, seen);
    }
    if (auto* item = static_cast<QTreeWidgetItem*>(record->hTreeItem)) {
      // Items below go with it: no record may keep one.
      std::vector<QTreeWidgetItem*> below{item};
      for (size_t i = 0; i < below.size(); ++i)
        for (int c = 0; c < below[i]->childCount(); ++c) below.push_back(below[i]->child(c));
      for (const auto& r : List())
        if (r && std::find(below.begin(), below.end(), r->hTreeItem) != below.end()) r->hTreeItem = nullptr;
      delete item;
    }
    m_vDeleteOnCommit.push_back(record->sMapImageFileName);
  }
  for (auto& slot : List()) {
    if (slot.get() != record) continue;
    if (record->bMap && record == m_pCurMap) {
      m_pCurMap = nullptr;
      GoToMap(record->sParentMapName);
    }
    if (m_pSelected == record) m_pSelected = nullptr;
    slot.reset();
    break;
  }
  m_bModified = true;
  EnableUpload(true);
}

void CEMapDlg::OnAddMap() {
  if (m_pCurMap == nullptr) return;
  CEMapAddMap dlg(List(), this);
  dlg.OnInitDialog();
  if (dlg.exec() != QDialog::Accepted) return;
  auto* parentItem = static_cast<QTreeWidgetItem*>(m_pCurMap->hTreeItem);
  auto* item = parentItem ? new QTreeWidgetItem(parentItem, QStringList(QString::fromStdString(dlg.m_strMapName)))
                          : new QTreeWidgetItem(m_pTree, QStringList(QString::fromStdString(dlg.m_strMapName)));
  item->setData(0, kTreeDeviceRole, -1);
  item->setIcon(0, EMapTreeIcon(2));
  EMapIndicator* r =
      AddIndicator(QPoint(20, 20), m_pCurMap->sMapName, true, dlg.m_strMapName, dlg.m_strImageFile, item, false);
  ImportMapImage(r);
  item->setData(0, kTreeRecordRole, QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(r)));
  ChooseItem(item);
  m_pTree->update();
  m_pAddMap->setEnabled(m_bEditMode && CanAddMap());
  UpdateButtons();
}

void CEMapDlg::OnEditMap() {
  EMapIndicator* map = m_pSelected;
  if (map == nullptr || !map->bMap) return;
  CEMapAddMap dlg(List(), this);
  dlg.m_strMapName = map->sMapName;
  dlg.m_strImageFile = map->sMapImageFileName;
  dlg.OnInitDialog();
  if (dlg.exec() != QDialog::Accepted) return;
  if (dlg.m_strMapName != map->sMapName) {
    std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
    for (const auto& r : List())
      if (r && r->sParentMapName == map->sMapName) r->sParentMapName = dlg.m_strMapName;
    map->sMapName = dlg.m_strMapName;
  }
  const std::string old = map->sMapImageFileName;
  map->sMapImageFileName = dlg.m_strImageFile;
  if (map->sMapImageFileName != old) {
    ImportMapImage(map);
    if (map->sMapImageFileName != old) m_vDeleteOnCommit.push_back(old);
  }
  ShowMap(map);
  if (auto* item = static_cast<QTreeWidgetItem*>(map->hTreeItem))
    item->setText(0, QString::fromStdString(map->sMapName));
  m_bModified = true;
  EnableUpload(true);
}

void CEMapDlg::ImportMapImage(EMapIndicator* record) {
  const std::string source = record->sMapImageFileName;
  std::string file;
  if (!EMapPictureName(source, file)) file.clear();
  const size_t dot = file.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  if (!PlainPictureBase(file.substr(0, file.size() - ext.size())))
    file = std::to_string(static_cast<uint32_t>(QvClock().MonotonicMs())) + ext;
  if (m_nServer < 0 || !m_mgr.IsServerLogin(m_nServer) || !m_mgr.HasEMapRight(m_nServer)) {
    UploadError();
    return;
  }
  const std::string folder = StoreFolder();
  std::string target = folder + file;
  std::error_code ec;
  for (int n = 1; !fs::copy_file(source, target, fs::copy_options::none, ec) && n <= kMaxCopyNames; ++n)
    target = folder + std::to_string(n) + file;
  if (!m_viewer.UploadEMapFile(m_nServer, target)) UploadError();
  record->sMapImageFileName = target;
  m_vDeleteOnDiscard.push_back(target);
  m_bModified = true;
  EnableUpload(true);
}

void CEMapDlg::UploadEMap() {
  if (m_nServer < 0) return;
  if (m_viewer.SaveEMapFile(m_nServer)) {
    DeleteFiles(m_vDeleteOnCommit);
    m_vDeleteOnCommit.clear();
    m_vDeleteOnDiscard.clear();
    m_bModified = false;
    SetEditMode(false);
    EnableUpload(false);
  } else {
    UploadError();
    EnableUpload(m_bModified);
  }
}

void CEMapDlg::ReloadEMap() {
  std::lock_guard<std::recursive_mutex> lock(m_IndicatorLock);
  // A store without its description would leave nothing to show: the
  // shown e-map stays.
  std::error_code ec;
  if (m_nServer < 0 || !fs::is_regular_file(StoreFolder() + kEMapIniName, ec) || !m_viewer.LoadEMap(m_nServer)) {
    Error(34084, "Fail to load E-map files, please try again.");
    return;
  }
  m_nPendingDevice = -1;
  m_pCurMap = nullptr;
  m_pSelected = nullptr;
  BuildTree();
  DeleteFiles(m_vDeleteOnDiscard);
  m_vDeleteOnCommit.clear();
  m_vDeleteOnDiscard.clear();
  m_bModified = false;
  EnableUpload(false);
  UpdateButtons();
}

void CEMapDlg::OnBeginDrag(QTreeWidgetItem* item) {
  if (!m_bEditMode || item == nullptr || CEMapDeviceTree::ItemDevice(item) < 0) return;
  ChooseItem(item);
  m_bTreeDrag = true;
}

void CEMapDlg::TreeDragMove(const QPoint& global) {
  SetCursorKind(m_bEditMode && m_pCanvas->IsInPicture(global) ? kCursorArrow : kCursorNo, m_pTree);
}

void CEMapDlg::TreeDragDrop(const QPoint& global) {
  if (m_bEditMode && m_pCanvas->IsInPicture(global) && m_pCurMap)
    AddIndicator(global, m_pCurMap->sMapName, false, "", "", nullptr, false);
  m_bTreeDrag = false;
  Redraw();
  SetCursorKind(kCursorArrow, m_pTree);
}

}  // namespace vistel
