#include "Vistel/pos/PosConfigModel.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/UserFolders.h"

namespace ck = clientkit;

namespace vistel {

namespace {

struct SerialTable {
  const char* const* entries;
  int count;
};

SerialTable TableOf(int which) {
  switch (which) {
    case CPosConfigModel::kBaudrate: return {CVideoTagger::m_BaudrateDesc, 19};
    case CPosConfigModel::kDataBits: return {CVideoTagger::m_DataBitsDesc, 4};
    case CPosConfigModel::kStopBits: return {CVideoTagger::m_StopBitsDesc, 3};
    case CPosConfigModel::kParity: return {CVideoTagger::m_ParityDesc, 5};
    case CPosConfigModel::kFlowControl: return {CVideoTagger::m_FlowControlDesc, 4};
    default: return {CVideoTagger::m_FIFOStatusDesc, 2};
  }
}

QvString* SerialField(EPOS_Setting& s, int which) {
  QvString* fields[] = {&s.Baudrate, &s.DataBits, &s.StopBits, &s.Parity, &s.FlowControl, &s.FIFOStatus};
  return fields[which];
}

bool RangeError(int value, int low, int high) {
  if (value >= low && value <= high) return false;
  ck::Ui().MessageBox(0, FormatNumbers("Please enter an integer between %d and %d.", {low, high}), "Vistel",
                      ck::MB_OK | ck::MB_ICONWARNING);
  return true;
}

bool LengthError(const std::string& text, int most) {
  if (static_cast<int>(text.size()) <= most) return false;
  ck::Ui().MessageBox(0, FormatNumbers("Enter no more than %d characters.", {most}), "Vistel",
                      ck::MB_OK | ck::MB_ICONWARNING);
  return true;
}

}  // namespace

CPosConfigModel::CPosConfigModel(CRemoteServer* server, IVideoTagger* tagger, const SPosConfigWaits& waits)
    : m_pServer(server), m_pTagger(tagger), m_waits(waits) {}

std::vector<SPosCamera> CPosConfigModel::CamerasOf(const CRemoteServer* server) {
  std::vector<SPosCamera> out;
  if (server == nullptr) return out;
  for (const CRemoteCamera* c : server->m_Cameras) {
    if (c) out.push_back(SPosCamera{static_cast<DWORD>(c->m_nCameraId), c->m_strName, c->m_strUri});
  }
  return out;
}

std::string CPosConfigModel::RuleFolder() {
  char path[300];
  if (!ck::GetAppDataFolder(path)) return "";
  return std::string(path) + "pos/";
}

std::vector<std::string> CPosConfigModel::ListFilters() const {
  std::vector<std::string> names;
  const std::string folder = RuleFolder();
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string file = e->d_name;
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".ini") != 0 || file == "PosSetup.xml") continue;
    const std::string base = file.substr(0, file.size() - 4);
    if (m_pTagger && m_pTagger->IsVaildRuleFile(base.c_str(), kRuleVersion)) names.push_back(base);
  }
  closedir(dir);
  return names;
}

void CPosConfigModel::Open(const std::vector<SPosCamera>& list, const std::vector<std::string>& filterNames) {
  EPOS_Setting& s = *m_pTagger->GetSetting();
  cameras.clear();
  m_nCurrent = m_nFocused = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    SPosCameraEntry e;
    e.region = ECamera_Association{list[i].id, 1, 0, 0, 0, 0};
    e.livePath = list[i].livePath;
    char row[16];
    snprintf(row, sizeof row, "CAM%02d ", static_cast<int>(i + 1));
    e.rowText = row + list[i].name;
    cameras.push_back(e);
  }
  for (size_t i = 0; i < cameras.size(); ++i) {
    for (const ECamera_Association& a : s.vAssociation) {
      if (a.CameraId == cameras[i].region.CameraId) cameras[i].region = a;
    }
  }
  for (size_t i = 0; i < cameras.size(); ++i) {
    for (const ECamera_Association& a : s.vAssociation) {
      if (a.CameraId == cameras[i].region.CameraId) {
        TickCamera(static_cast<int>(i), true);
        break;
      }
    }
  }
  filters = m_openFilters = filterNames;
  const std::string wanted = s.TagFilterName.empty() ? std::string("Default") : std::string(s.TagFilterName);
  filterSel = -1;
  for (size_t i = 0; i < filters.size() && filterSel < 0; ++i) {
    if (EqualsNoCase(filters[i], wanted)) filterSel = static_cast<int>(i);
  }
  m_keptType = s.SerialBoxType;
  modelIndex = -1;
  for (int i = 0; i < 3; ++i) {
    if (s.SerialBoxType == CVideoTagger::m_ReceiverTypeDesc[i]) modelIndex = i;
  }
  name = s.Name;
  address = s.IP;
  port = s.Port;
  for (int k = 0; k < kSerialCount; ++k) {
    const SerialTable t = TableOf(k);
    serial[k] = 0;
    for (int i = 0; i < t.count; ++i) {
      if (*SerialField(s, k) == t.entries[i]) serial[k] = i;
    }
  }
  show = s.bShowOSD ? 1 : 0;
  record = s.bRecord ? 1 : 0;
  timed = s.bDisplayTimeout ? 1 : 0;
  seconds = timed ? s.DisplayTimeout : 10;
}

bool CPosConfigModel::TickCamera(int row, bool ticked) {
  if (row < 0 || row >= static_cast<int>(cameras.size())) return false;
  cameras[static_cast<size_t>(row)].ticked = ticked ? 1 : 0;
  return SelectCamera(row);
}

bool CPosConfigModel::SelectCamera(int row) {
  const int before = m_nCurrent;
  if (row < 0 || row >= static_cast<int>(cameras.size())) {
    m_nFocused = m_nCurrent = -1;
  } else {
    m_nFocused = row;
    m_nCurrent = cameras[static_cast<size_t>(row)].ticked ? row : -1;
  }
  return m_nCurrent != before;
}

const SPosCameraEntry* CPosConfigModel::CurrentEntry() const {
  return m_nCurrent >= 0 ? &cameras[static_cast<size_t>(m_nCurrent)] : nullptr;
}

bool CPosConfigModel::UsesUserRegion() const {
  const SPosCameraEntry* e = CurrentEntry();
  return e != nullptr && !e->region.bUseDefault;
}

void CPosConfigModel::SetUserDefine(bool user) {
  if (m_nCurrent < 0) return;
  ECamera_Association& r = cameras[static_cast<size_t>(m_nCurrent)].region;
  r.bUseDefault = user ? 0 : 1;
  if (user && r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
    r.left = 150;
    r.top = 200;
    r.right = 850;
    r.bottom = 900;
  }
}

bool CPosConfigModel::DragRegion(int x0, int y0, int x1, int y1, int width, int height) {
  if (m_nCurrent < 0 || x0 == x1 || y0 == y1 || width <= 0 || height <= 0) return false;
  ECamera_Association& r = cameras[static_cast<size_t>(m_nCurrent)].region;
  r.left = static_cast<DWORD>(std::min(x0, x1) * 1000 / width);
  r.right = static_cast<DWORD>(std::min((std::max(x0, x1) + 1) * 1000 / width, 1000));
  r.top = static_cast<DWORD>(std::min(y0, y1) * 1000 / height);
  r.bottom = static_cast<DWORD>(std::min((std::max(y0, y1) + 1) * 1000 / height, 1000));
  return true;
}

bool CPosConfigModel::CanEditFilter() const {
  return filterSel >= 0 && !EqualsNoCase(filters[static_cast<size_t>(filterSel)], "Default");
}

void CPosConfigModel::DeleteFilter() {
  if (filterSel < 0) return;
  filters.erase(filters.begin() + filterSel);
  filterSel = filters.empty() ? -1 : 0;
}

void CPosConfigModel::AddFilter(const std::string& filter) {
  for (size_t i = 0; i < filters.size(); ++i) {
    if (EqualsNoCase(filters[i], filter)) {
      filters.erase(filters.begin() + static_cast<long>(i));
      break;
    }
  }
  filters.push_back(filter);
  filterSel = static_cast<int>(filters.size()) - 1;
}

void CPosConfigModel::RenameSelectedFilter(const std::string& filter) {
  if (filterSel >= 0) filters[static_cast<size_t>(filterSel)] = filter;
}

std::string CPosConfigModel::SelectedFilter() const {
  return filterSel >= 0 ? filters[static_cast<size_t>(filterSel)] : std::string();
}

std::string CPosConfigModel::ModelName() const {
  return modelIndex >= 0 && modelIndex < 3 ? CVideoTagger::m_ReceiverTypeDesc[modelIndex] : m_keptType;
}

bool CPosConfigModel::ReadValues() {
  // An unused timeout is put right, not refused.
  if (!(show && timed) && (seconds < 1 || seconds > 60)) seconds = 10;
  return !LengthError(name, kTextChars) && !LengthError(address, kTextChars) && !RangeError(port, 1, 65535) &&
         !RangeError(seconds, 1, 60);
}

void CPosConfigModel::CopyValuesInto(EPOS_Setting& s) const {
  s.SerialBoxType = ModelName();
  s.Name = name;
  s.IP = address;
  s.Port = port;
  for (int k = 0; k < kSerialCount; ++k) {
    const SerialTable t = TableOf(k);
    *SerialField(s, k) = t.entries[serial[k] >= 0 && serial[k] < t.count ? serial[k] : 0];
  }
  s.TagFilterName = SelectedFilter();
}

bool CPosConfigModel::Accept() {
  if (!ReadValues()) return false;
  if (filters.empty()) {
    ck::Ui().MessageBox(0, ModelString(34033, "No Tag Filter is selected! Please select a filter."), "Error",
                        ck::MB_OK | ck::MB_ICONERROR);
    return false;
  }
  EPOS_Setting& s = *m_pTagger->GetSetting();
  CopyValuesInto(s);
  const std::string folder = RuleFolder();
  for (const std::string& old : m_openFilters) {
    const bool kept =
        std::any_of(filters.begin(), filters.end(), [&](const std::string& f) { return EqualsNoCase(f, old); });
    if (!kept && !folder.empty() && CTagFilterBase::IsPlainName(old.c_str())) remove((folder + old + ".ini").c_str());
  }
  m_openFilters.clear();
  s.vAssociation.clear();
  for (const SPosCameraEntry& e : cameras) {
    if (e.ticked) s.vAssociation.push_back(e.region);
  }
  s.bDisplayTimeout = timed;
  s.bRecord = record;
  s.bShowOSD = show;
  s.DisplayTimeout = seconds;
  return true;
}

void CPosConfigModel::Unreachable() {
  ck::Ui().MessageBox(0, FormatTexts(ModelString(34032, "POS %s (%s) is unreachable"), {name, address}), "Error",
                      ck::MB_OK | ck::MB_ICONERROR);
}

void CPosConfigModel::StartTest() {
  if (m_bTesting || !ReadValues()) return;
  CTextSessionClient* session = m_pServer ? m_pServer->m_pTextSession : nullptr;
  if (!address.empty() && session &&
      session->SendTextTestConnect(RecorderBoxType(ModelName()).c_str(), address.c_str(), port)) {
    m_bTesting = true;
    m_dwTestStart = ck::GetTickCount();
    return;
  }
  Unreachable();
}

void CPosConfigModel::TestTick() {
  if (!m_bTesting) return;
  if (ck::GetTickCount() - m_dwTestStart >= m_waits.testWaitMs) {
    m_bTesting = false;
    Unreachable();
  } else if (m_pServer && m_pServer->GetTestConnectResult() == 1) {
    m_bTesting = false;
    ck::Ui().MessageBox(0, FormatTexts(ModelString(34035, "POS %s (%s) is available"), {name, address}), "OK",
                        ck::MB_OK | ck::MB_ICONINFORMATION);
  }
}

}  // namespace vistel
