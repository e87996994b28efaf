/*
 * Keeps the point-of-sale devices of the setup file as taggers and carries their text to the
 * registered handlers. DeviceReader creates each tagger with the container as callback context, so
 * text from a receiver thread comes back through the two static callbacks. The display callback
 * works on the overlay list under m_csPosOSD; the stream callback takes no lock and only reads
 * device settings and handler fields. Handlers are therefore registered before Initialize or
 * Restart connects devices, and devices are disconnected before a load or destruction releases
 * them.
 */
#include "POS/VideoTaggerContainer.h"

#include <cstdlib>

#include "base/QvAssert.h"
#include "base/utils_files.h"

namespace {

// Reads the file's devices into new taggers of the container.
class DeviceReader : public PosSetupReader {
 public:
  explicit DeviceReader(CVideoTaggerContainer& list) : m_list(list) {}
  bool Moved() const { return m_moved; }

 protected:
  void Clear() override {
    for (IVideoTagger* t : m_list.m_aVideoTagger) VideoTagger_Release(t);
    for (IVideoTagger* t : m_list.m_aDeletedVideoTagger) VideoTagger_Release(t);
    m_list.m_aVideoTagger.clear();
    m_list.m_aDeletedVideoTagger.clear();
  }
  void ServerValues(const QvString& ip, const QvString& type, const QvString& version) override {
    m_list.m_sServerIP = ip;
    m_list.m_sServerType = type;
    m_list.m_sServerVersion = version;
  }
  // Numbering starts over here and EndDevice raises it: PosIds 70000 and 70005 leave the next
  // identifier at 70006, while PosIds below 70000 leave it at 70000.
  void PosInfoOpened() override { m_list.m_dwNextID = CVideoTaggerContainer::kFirstPosId; }
  EPOS_Setting* BeginDevice(bool exists) override {
    if (!exists) return nullptr;
    m_device =
        VideoTagger_Create(&CVideoTaggerContainer::DisplayDataCallback,
                           &CVideoTaggerContainer::StreamHandlerDataCallback, &m_list, m_list.GetVideoTaggerCount());
    return m_device->GetSetting();
  }
  // The tagger made by BeginDevice belongs to the reader until here, where it is either released
  // or handed to one of the two lists.
  void EndDevice(bool complete) override {
    IVideoTagger* device = m_device;
    m_device = nullptr;
    if (!complete) {
      VideoTagger_Release(device);
      return;
    }
    EPOS_Setting& s = *device->GetSetting();
    // Done before the device is sorted, so that identifiers of deleted devices are not given out
    // again.
    if (s.PosId >= m_list.m_dwNextID) m_list.m_dwNextID = s.PosId + 1;
    if (s.Status == "Deleted") {
      m_list.m_aDeletedVideoTagger.push_back(device);
    } else if (m_list.m_aVideoTagger.size() < CVideoTaggerContainer::kMaxActive) {
      m_list.m_aVideoTagger.push_back(device);
    } else {
      // With 64 active devices the list is full: a 65th is kept, but as deleted, and m_moved makes
      // GetPosSettingFromXML write the new status to the file.
      s.Status = "Deleted";
      m_list.m_aDeletedVideoTagger.push_back(device);
      m_moved = true;
    }
  }

 private:
  CVideoTaggerContainer& m_list;
  IVideoTagger* m_device = nullptr;
  bool m_moved = false;
};

}  // namespace

CVideoTaggerContainer::CVideoTaggerContainer()
    : m_dwNextID(kFirstPosId), m_sServerIP("127.0.0.1"), m_sServerType("SenTrio"), m_sServerVersion("2.8.0") {}

CVideoTaggerContainer::~CVideoTaggerContainer() {
  // The taggers hold this container as their callback context, so they are disconnected before
  // anything is released.
  for (IVideoTagger* t : m_aVideoTagger) {
    if (t) t->OnDisconnect();
  }
  ReleaseAll();
}

void CVideoTaggerContainer::ReleaseAll() {
  for (IVideoTagger* t : m_aVideoTagger) VideoTagger_Release(t);
  for (IVideoTagger* t : m_aDeletedVideoTagger) VideoTagger_Release(t);
  m_aVideoTagger.clear();
  m_aDeletedVideoTagger.clear();
}

CVideoTaggerContainer& CVideoTaggerContainer::operator=(const CVideoTaggerContainer& rhs) {
  // Without this test, self-assignment would release the very taggers it is about to copy.
  if (this == &rhs) return *this;
  ReleaseAll();
  for (size_t i = 0; i < rhs.m_aVideoTagger.size(); ++i) {
    IVideoTagger* copy = VideoTagger_Create(nullptr, nullptr, nullptr, static_cast<int>(i));
    copy->MakeCopy(rhs.m_aVideoTagger[i]);
    m_aVideoTagger.push_back(copy);
  }
  for (size_t i = 0; i < rhs.m_aDeletedVideoTagger.size(); ++i) {
    IVideoTagger* copy = VideoTagger_Create(nullptr, nullptr, nullptr, static_cast<int>(i));
    copy->SetSaveFolderForNAS(TRUE);
    copy->MakeCopy(rhs.m_aDeletedVideoTagger[i]);
    m_aDeletedVideoTagger.push_back(copy);
  }
  m_dwNextID = rhs.m_dwNextID;
  m_VideoChannelCount = rhs.m_VideoChannelCount;
  return *this;
}

BOOL CVideoTaggerContainer::GetPosSettingFromXML() {
  char* path = GetPosIniLocationFromHardDisk(POS_SETUP_FILE, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  DeviceReader reader(*this);
  const BOOL ok = reader.Read(path);
  free(path);
  if (!ok) return FALSE;
  // The flush looks up the path again, this time for writing; the one above was asked for
  // read-only.
  if (reader.Moved()) FlushPosSettingToXML();
  return TRUE;
}

void CVideoTaggerContainer::FlushPosSettingToXML() {
  char* path = GetPosIniLocationFromHardDisk(POS_SETUP_FILE, INI_PERM_RW);
  if (path == nullptr) return;
  std::vector<const EPOS_Setting*> devices;
  for (const std::vector<IVideoTagger*>* list : {&m_aVideoTagger, &m_aDeletedVideoTagger}) {
    for (IVideoTagger* t : *list) devices.push_back(t->GetSetting());
  }
  WritePosSetupFile(path, devices);
  free(path);
}

void CVideoTaggerContainer::Start(IVideoTagger* device) {
  // The rule is built before connecting, since text can arrive once the device is connected and
  // the callbacks expect it filtered.
  device->BuildFilterRule(device->GetSetting()->TagFilterName.c_str(), kRuleVersion, FALSE);
  device->PosConnect(nullptr, nullptr, FALSE);
}

void CVideoTaggerContainer::Initialize() {
  // The result can be ignored: without a file the lists stay as they were, so a new container has
  // nothing to start.
  GetPosSettingFromXML();
  for (IVideoTagger* t : m_aVideoTagger) {
    if (t->GetSetting()->bActive) Start(t);
  }
}

void CVideoTaggerContainer::Restart() {
  // The load below releases these taggers, so they are disconnected first. Pointers obtained
  // earlier from GetIVideoTagger must not be used after a load.
  for (IVideoTagger* t : m_aVideoTagger) t->OnDisconnect();
  ClearAllTransactionData();
  GetPosSettingFromXML();
  for (IVideoTagger* t : m_aVideoTagger) {
    if (t->GetSetting()->bActive) Start(t);
  }
}

void CVideoTaggerContainer::EnableVideoTagger(int index, BOOL bEnable, BOOL bConnect) {
  if (index < 0 || index >= GetVideoTaggerCount()) {
    QV_ASSERT_FAILF("POS device %d of %d", index, GetVideoTaggerCount());
    return;
  }
  IVideoTagger* t = m_aVideoTagger[static_cast<size_t>(index)];
  if (t == nullptr) return;
  // Clearing the flag leaves the connection open; DisplayDataCallback then drops the device's
  // text.
  t->GetSetting()->bActive = bEnable;
  if (bEnable && bConnect) Start(t);
}

void CVideoTaggerContainer::DeleteVideoTagger(int index) {
  if (index < 0 || index >= GetVideoTaggerCount()) {
    QV_ASSERT_FAILF("POS device %d of %d", index, GetVideoTaggerCount());
    return;
  }
  IVideoTagger* t = m_aVideoTagger[static_cast<size_t>(index)];
  if (t == nullptr) return;
  t->OnDisconnect();
  EPOS_Setting& s = *t->GetSetting();
  {
    CQvAutoLock lock(&m_csPosOSD);
    for (ETextDataForDraw& entry : m_vDrawTextData) {
      for (const ECamera_Association& a : s.vAssociation) {
        if (entry.dwCameraID == a.CameraId) {
          entry.Reset();
          break;
        }
      }
    }
  }
  // Only the setting changes here. The device changes lists once FlushPosSettingToXML has written
  // the mark and a later load has read it back; a reload without that write takes the status the
  // file still has.
  s.Status = "Deleted";
}

void CVideoTaggerContainer::AddVideoTagger(IVideoTagger* pVideoTagger) {
  if (pVideoTagger == nullptr) return;
  // Replaces any PosId the caller has set. The first device added to a new container gets 70000,
  // and GetNextPosID then returns 70001.
  pVideoTagger->GetSetting()->PosId = m_dwNextID++;
  m_aVideoTagger.push_back(pVideoTagger);
}

void CVideoTaggerContainer::AddDeletedVideoTagger(IVideoTagger* pVideoTagger) {
  if (pVideoTagger) m_aDeletedVideoTagger.push_back(pVideoTagger);
}

IVideoTagger* CVideoTaggerContainer::GetIVideoTagger(int index) {
  if (index < 0 || index >= GetVideoTaggerCount()) return nullptr;
  return m_aVideoTagger[static_cast<size_t>(index)];
}

IVideoTagger* CVideoTaggerContainer::GetIVideoTagger_Deleted(int index) {
  if (index < 0 || index >= GetDeletedVideoTaggerCount()) return nullptr;
  return m_aDeletedVideoTagger[static_cast<size_t>(index)];
}

IVideoTagger* CVideoTaggerContainer::GetIVideoTaggerByDeviceID(DWORD DeviceID) {
  const int i = GetIndexByID(DeviceID);
  return i < 0 ? nullptr : m_aVideoTagger[static_cast<size_t>(i)];
}

int CVideoTaggerContainer::GetIndexByID(DWORD id) {
  for (size_t i = 0; i < m_aVideoTagger.size(); ++i) {
    if (m_aVideoTagger[i] && m_aVideoTagger[i]->GetSetting()->PosId == id) return static_cast<int>(i);
  }
  return -1;
}

DWORD CVideoTaggerContainer::GetIdByIndex(int idx) {
  IVideoTagger* t = GetIVideoTagger(idx);
  return t ? t->GetSetting()->PosId : 0;
}

// Function and context are two writes without a lock, so a callback running between them would
// pair the new function with the old context.
void CVideoTaggerContainer::RegisterStreamHandler(fnStreamCallBackProc pFunc, LPVOID pContext) {
  m_StreamHandler = pFunc;
  m_StreamHandlerContext = pContext;
}

void CVideoTaggerContainer::RegisterInsertRecordHandler(fnInsertRecordProc pFunc, LPVOID pContext) {
  m_InsertRecordHandler = pFunc;
  m_InsertRecordHandlerContext = pContext;
}

// Needs a context that is not null: DisplayDataCallback skips this handler without one, whereas
// the other two handlers are called with whatever context they have.
void CVideoTaggerContainer::RegisterTextSessiondHandler(fnTextSessionProc pFunc, LPVOID pContext) {
  m_TextSessionHandler = pFunc;
  m_TextSessionHandlerContext = pContext;
}

void CVideoTaggerContainer::ClearAllTransactionData() {
  // DisplayDataCallback holds this lock for as long as it uses positions in the list, so the
  // entries cannot vanish in the middle of its update.
  CQvAutoLock lock(&m_csPosOSD);
  m_vDrawTextData.clear();
}

QvString CVideoTaggerContainer::CameraListText(const EPOS_Setting& s) {
  QvString list;
  for (size_t i = 0; i < s.vAssociation.size(); ++i) {
    const DWORD id = s.vAssociation[i].CameraId;
    QvString item;
    // Cameras 10001 and 12 give "10001:1,   12:12": the id is padded to five places and the number
    // is the remainder after 10000.
    item.Format("%5d:%d", static_cast<int>(id), static_cast<int>(id % 10000));
    if (i > 0) list += ",";
    list += item;
  }
  return list;
}

void CVideoTaggerContainer::DisplayDataCallback(FilteredData* data, LPVOID lpData, LPVOID lpVideoTagger) {
  if (lpData == nullptr || lpVideoTagger == nullptr || data == nullptr) {
    QV_ASSERT_FAILF("POS display text without %s", lpData ? "device" : "device list");
    return;
  }
  if (data->bIsEventNotify == 1) return;
  CVideoTaggerContainer* self = static_cast<CVideoTaggerContainer*>(lpData);
  IVideoTagger* device = static_cast<IVideoTagger*>(lpVideoTagger);
  CQvAutoLock lock(&self->m_csPosOSD);
  const EPOS_Setting& s = *device->GetSetting();
  const CDateTime now = CDateTime::GetPresentTime();
  if (!s.bActive || !s.bShowOSD) return;
  // Entries by position: appending may move the list, so no pointers are kept.
  std::vector<size_t> entries;
  // Finds the camera's entry or appends one. If the list holds cameras 3 and 5, a device on 5 and
  // 8 gets positions 1 and 2, the second one new.
  for (const ECamera_Association& a : s.vAssociation) {
    size_t i = 0;
    while (i < self->m_vDrawTextData.size() && self->m_vDrawTextData[i].dwCameraID != a.CameraId) ++i;
    if (i == self->m_vDrawTextData.size()) self->m_vDrawTextData.emplace_back();
    entries.push_back(i);
  }
  const int timeout = s.bDisplayTimeout == 1 ? static_cast<int>(s.DisplayTimeout) : 0;
  for (size_t k = 0; k < s.vAssociation.size(); ++k) {
    const ECamera_Association& a = s.vAssociation[k];
    ETextDataForDraw& e = self->m_vDrawTextData[entries[k]];
    e.dwCameraID = a.CameraId;
    e.sData = data->data;
    e.iDisplayTimeout = timeout;
    e.bUseDefaultRect = a.bUseDefault;
    e.iTop = static_cast<int>(a.top);
    e.iBottom = static_cast<int>(a.bottom);
    e.iLeft = static_cast<int>(a.left);
    e.iRight = static_cast<int>(a.right);
    // bComplete still tells how the previous text for this camera ended, because it is set only at
    // the end of the loop body. The text after a completed transaction therefore counts as new,
    // and the flag is cleared for those that follow.
    const BOOL isNew = e.bComplete;
    if (isNew) {
      e.bStartToScroll = FALSE;
      e.bComplete = FALSE;
    }
    e.iHeaderLineNum = data->nHeaderLineNum;
    e.iScrollDelayTime = static_cast<int>(s.ScrollDelayTime);
    e.iTotalLineNum = data->nTotalLineNum;
    if (self->m_TextSessionHandler && self->m_TextSessionHandlerContext) {
      self->m_TextSessionHandler(s.PosId, a.CameraId, data->data.c_str(), timeout, isNew, data->bIsCompleteTransaction,
                                 a.bUseDefault, static_cast<int>(a.top), static_cast<int>(a.bottom),
                                 static_cast<int>(a.left), static_cast<int>(a.right), device->GetCodePage(),
                                 self->m_TextSessionHandlerContext);
    }
    if (data->bIsCompleteTransaction) {
      e.bComplete = TRUE;
      e.tTimeReceiveEnd = now;
    }
  }
}

void CVideoTaggerContainer::StreamHandlerDataCallback(FilteredData* data, LPVOID lpData, LPVOID lpVideoTagger) {
  if (lpData == nullptr || lpVideoTagger == nullptr || data == nullptr) {
    QV_ASSERT_FAILF("POS record text without %s", lpData ? "device" : "device list");
    return;
  }
  CVideoTaggerContainer* self = static_cast<CVideoTaggerContainer*>(lpData);
  IVideoTagger* device = static_cast<IVideoTagger*>(lpVideoTagger);
  const EPOS_Setting& s = *device->GetSetting();
  const QvString cameras = CameraListText(s);
  // Event notices and devices without bRecord skip the insert-record handler, but their text still
  // goes to the stream handler below.
  if (data->bIsEventNotify != 1 && s.bRecord && self->m_InsertRecordHandler) {
    self->m_InsertRecordHandler(data->logTime, s.PosId, device->GetCodePage(), data->data.c_str(), cameras.c_str(),
                                self->m_InsertRecordHandlerContext);
  }
  if (self->m_StreamHandler) {
    QvString text;
    // The handler gets its own copy, which it may change without touching data. Going through "%s"
    // keeps percent signs in the text from being read as a format.
    text.Format("%s", data->data.c_str());
    self->m_StreamHandler(s.PosId, text, self->m_StreamHandlerContext);
  }
}
