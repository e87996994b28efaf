#include "Vistel/pos/PosSetupModel.h"

#include <algorithm>
#include <cstdio>

#include "Vistel/model/RemoteServer.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {

PosDeviceDialogRunner& DefaultRunner() {
  static PosDeviceDialogRunner runner;
  return runner;
}

std::string Translated(const char* text) {
  std::string s = text;
  clientkit::QvTrans().TranslateText(s);
  return s;
}

std::string Formatted(const char* format, const std::string& value) {
  const std::string f = Translated(format);
  std::vector<char> buf(f.size() + value.size() + 16);
  std::snprintf(buf.data(), buf.size(), f.c_str(), value.c_str());
  return buf.data();
}

}  // namespace

void SetPosDeviceDialogRunner(PosDeviceDialogRunner runner) { DefaultRunner() = std::move(runner); }
const PosDeviceDialogRunner& GetPosDeviceDialogRunner() { return DefaultRunner(); }

void FillPosContainer(CVideoTaggerContainer& container, const std::vector<EPOS_Setting>& settings, DWORD nextId) {
  container.ReleaseAllVideoTagger();
  container.m_dwNextID = nextId;
  for (const EPOS_Setting& s : settings) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    *t->GetSetting() = s;
    t->GetSetting()->SerialBoxType = ControlBoxType(s.SerialBoxType.c_str()).c_str();
    (s.Status == "OK" ? container.m_aVideoTagger : container.m_aDeletedVideoTagger).push_back(t);
  }
}

std::vector<EPOS_Setting> CollectPosSettings(const CVideoTaggerContainer& container) {
  std::vector<EPOS_Setting> out;
  for (const IVideoTagger* t : container.m_aVideoTagger) out.push_back(*const_cast<IVideoTagger*>(t)->GetSetting());
  for (const IVideoTagger* t : container.m_aDeletedVideoTagger)
    out.push_back(*const_cast<IVideoTagger*>(t)->GetSetting());
  for (EPOS_Setting& s : out) s.SerialBoxType = RecorderBoxType(s.SerialBoxType.c_str()).c_str();
  return out;
}

void CPosSetupPageModel::Open(CVideoTaggerContainer* container, CRemoteServer* server) {
  m_pContainer = container;
  m_pServer = server;
  m_pSelected = nullptr;
  m_nSelectedRow = -1;
  m_nCurrentCamera = -1;
  std::fill(std::begin(m_ticked), std::end(m_ticked), 0);
  if (m_pContainer == nullptr) return;
  if (m_pContainer->GetVideoTaggerCount() == 0 && m_pContainer->GetDeletedVideoTaggerCount() == 0 &&
      m_pServer != nullptr) {
    std::vector<EPOS_Setting> settings;
    DWORD next = CVideoTaggerContainer::kFirstPosId;
    m_pServer->QueryPosSettings(settings, next);
    FillPosContainer(*m_pContainer, settings, next);
  }
  m_initialIds.clear();
  for (int i = 0; i < m_pContainer->GetVideoTaggerCount(); ++i) m_initialIds.push_back(m_pContainer->GetIdByIndex(i));
  Fill();
  SelectRow(RowOf(m_pSelected) >= 0 ? RowOf(m_pSelected) : (m_nDeviceCount > 0 ? 0 : -1));
}

std::string CPosSetupPageModel::RowText(int row) const {
  IVideoTagger* t = m_pContainer ? m_pContainer->GetIVideoTagger(row) : nullptr;
  return t ? std::string(t->GetSetting()->Name) : std::string();
}

int CPosSetupPageModel::RowOf(IVideoTagger* device) const {
  if (device == nullptr || m_pContainer == nullptr) return -1;
  for (int i = 0; i < m_pContainer->GetVideoTaggerCount(); ++i)
    if (m_pContainer->GetIVideoTagger(i) == device) return i;
  return -1;
}

void CPosSetupPageModel::Fill() {
  m_nDeviceCount = m_pContainer ? m_pContainer->GetVideoTaggerCount() : 0;
  m_nSelectedRow = -1;
  for (int i = 0; i < m_nDeviceCount && i < kMaxDevices; ++i) {
    IVideoTagger* t = m_pContainer->GetIVideoTagger(i);
    m_ticked[i] = t->GetSetting()->bActive ? 1 : 0;
    // A box that starts ticked reports like the user's tick.
    if (m_ticked[i]) m_pSelected = t;
  }
  if (m_nDeviceCount == 1) m_pSelected = m_pContainer->GetIVideoTagger(0);
  if (RowOf(m_pSelected) < 0) m_pSelected = nullptr;
}

void CPosSetupPageModel::SelectDevice(IVideoTagger* device) {
  m_pSelected = device;
  SelectRow(RowOf(device));
}

void CPosSetupPageModel::SelectRow(int row) {
  if (m_bDeleting) return;
  if (row >= 0 && row < m_nDeviceCount) {
    m_nSelectedRow = row;
    m_pSelected = m_pContainer->GetIVideoTagger(row);
  } else {
    m_nSelectedRow = -1;
  }
  const std::vector<PosCameraRow> cameras = CameraRows();
  m_nCurrentCamera = cameras.empty() ? -1 : cameras.front().cameraIndex;
}

void CPosSetupPageModel::SetTicked(int row, bool ticked) {
  if (row < 0 || row >= m_nDeviceCount || row >= kMaxDevices) return;
  m_ticked[row] = ticked ? 1 : 0;
  m_pSelected = m_pContainer->GetIVideoTagger(row);
  SelectRow(row);
}

void CPosSetupPageModel::SyncActive() {
  for (int i = 0; i < m_nDeviceCount && i < kMaxDevices; ++i) m_pContainer->EnableVideoTagger(i, m_ticked[i], 0);
}

bool CPosSetupPageModel::RunDialog(IVideoTagger* tagger) {
  const PosDeviceDialogRunner& run = m_runner ? m_runner : GetPosDeviceDialogRunner();
  return run && run(tagger, m_pServer, m_pContainer);
}

bool CPosSetupPageModel::Insert() {
  if (m_pContainer == nullptr || !CanInsert()) return false;
  SyncActive();
  IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  t->SetSaveFolderForNAS(1);
  if (!RunDialog(t)) {
    VideoTagger_Release(t);
    return false;
  }
  t->GetSetting()->bActive = 1;
  m_pContainer->AddVideoTagger(t);
  Fill();
  SelectDevice(t);
  return true;
}

void CPosSetupPageModel::Delete() {
  if (m_pContainer == nullptr || !CanDelete()) return;
  m_bDeleting = true;
  const int i = RowOf(m_pSelected);
  for (int j = 0; j < i && j < kMaxDevices; ++j) m_pContainer->EnableVideoTagger(j, m_ticked[j], 0);
  IVideoTagger* gone = m_pSelected;
  const DWORD id = gone->GetSetting()->PosId;
  if (std::find(m_initialIds.begin(), m_initialIds.end(), id) != m_initialIds.end()) {
    IVideoTagger* copy = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    *copy->GetSetting() = *gone->GetSetting();
    copy->GetSetting()->Status = "Deleted";
    m_pContainer->m_aDeletedVideoTagger.push_back(copy);
  }
  // The devices behind it keep their own boxes as they move up a row.
  for (int j = i + 1; j < m_nDeviceCount && j < kMaxDevices; ++j) m_pContainer->EnableVideoTagger(j, m_ticked[j], 0);
  m_pSelected = nullptr;
  m_pContainer->DeleteVideoTagger(i);
  const int count = m_pContainer->GetVideoTaggerCount();
  IVideoTagger* next = count == 0 ? nullptr : m_pContainer->GetIVideoTagger(i < count ? i : count - 1);
  Fill();
  m_pSelected = next;
  m_bDeleting = false;
  SelectRow(RowOf(next));
}

bool CPosSetupPageModel::Configure() {
  if (m_pContainer == nullptr || !CanConfigure()) return false;
  SyncActive();
  IVideoTagger* t = m_pSelected;
  t->SetSaveFolderForNAS(1);
  if (!RunDialog(t)) return false;
  Fill();
  SelectDevice(t);
  return true;
}

void CPosSetupPageModel::OnOK() {
  if (m_pContainer != nullptr) SyncActive();
}

std::vector<std::string> CPosSetupPageModel::PanelTexts() const {
  static const char* const kFormats[] = {"Name: %s\r\n", "IP: %s\r\n", "Serial Box: %s\r\n", "Tag Filter: %s\r\n"};
  const bool values = !m_bDeleting && m_nSelectedRow >= 0 && RowTicked(m_nSelectedRow) && m_pSelected != nullptr;
  std::vector<std::string> out;
  for (int n = 0; n < 4; ++n) {
    std::string value;
    if (values) {
      const EPOS_Setting& s = *m_pSelected->GetSetting();
      const QvString* fields[] = {&s.Name, &s.IP, &s.SerialBoxType, &s.TagFilterName};
      value = *fields[n];
    }
    out.push_back(Formatted(kFormats[n], value));
  }
  return out;
}

std::vector<PosCameraRow> CPosSetupPageModel::CameraRows() const {
  std::vector<PosCameraRow> rows;
  if (m_bDeleting || m_nSelectedRow < 0 || !RowTicked(m_nSelectedRow) || m_pSelected == nullptr || !m_pServer)
    return rows;
  const std::string format = Translated("CAM%02d %s");
  for (size_t c = 0; c < m_pServer->m_Cameras.size(); ++c) {
    const CRemoteCamera* cam = m_pServer->m_Cameras[c];
    if (cam == nullptr) continue;
    for (const ECamera_Association& a : m_pSelected->GetSetting()->vAssociation) {
      if (static_cast<int>(a.CameraId) != cam->m_nCameraId) continue;
      char text[256];
      std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(c) + 1, cam->m_strName.c_str());
      rows.push_back({text, static_cast<int>(c)});
    }
  }
  return rows;
}

void CPosSetupPageModel::SelectCameraRow(int row) {
  const std::vector<PosCameraRow> rows = CameraRows();
  m_nCurrentCamera = row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].cameraIndex : -1;
}

}  // namespace vistel
