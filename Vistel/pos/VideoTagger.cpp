#include "Vistel/pos/VideoTagger.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/platform/Clock.h"

namespace vistel {

namespace {

bool IsText(const unsigned char* data, int length, const char* text) {
  return length == static_cast<int>(strlen(text)) && memcmp(data, text, static_cast<size_t>(length)) == 0;
}

}  // namespace

const char* const CVideoTagger::m_StopBitsDesc[3] = {"1", "1.5", "2"};
const char* const CVideoTagger::m_BaudrateDesc[19] = {"50",    "75",     "110",    "134",    "150",   "300",   "600",
                                                      "1200",  "2400",   "4800",   "7200",   "9600",  "19200", "38400",
                                                      "57600", "115200", "230400", "460800", "921600"};
const char* const CVideoTagger::m_DataBitsDesc[4] = {"5", "6", "7", "8"};
const char* const CVideoTagger::m_ParityDesc[5] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const CVideoTagger::m_FlowControlDesc[4] = {"None", "RTX/CTS", "XON/XOFF", "DTR/DSR"};
const char* const CVideoTagger::m_FIFOStatusDesc[2] = {"Enable", "Disable"};
const char* const CVideoTagger::m_ReceiverTypeDesc[3] = {"KVR-T52", "KVR-T52_A", "TCP Client"};
const char* const CVideoTagger::m_DataSourceTypeDesc[2] = {"SerialBox", "COM_Port"};
const char* const CVideoTagger::m_PrinterProtocolDesc[2] = {"EPSON ECS/POS", "STAR"};

void ResetPosSetting(EPOS_Setting& s) {
  s = EPOS_Setting();
  s.Status = "OK";
  s.Port = 4000;
  s.bActive = 0;
  s.bShowOSD = 1;
  s.bDisplayTimeout = 0;
  s.DisplayTimeout = 10;
  s.bRecord = 1;
  s.ScrollDelayTime = 1;
  s.TagFilterName = "Default";
  s.SerialBoxType = "KVR-T52";
  s.Baudrate = "9600";
  s.DataBits = "8";
  s.Parity = "None";
  s.StopBits = "1";
  s.DataSourceType = "SerialBox";
  s.FlowControl = "None";
  s.FIFOStatus = "Enable";
}

CVideoTagger::CVideoTagger(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, void* context) {
  ResetPosSetting(m_Setting);
  m_pTagFilter = new CTagFilterBase;
  m_pTagVideoDB = new CPosTagVideoDB;
  m_DisplayDataCallback = display;
  m_StreamHandlerDataCallback = stream;
  m_PosDataCallbackContext = context;
}

CVideoTagger::~CVideoTagger() {
  m_RawDataCallback = nullptr;
  m_DisplayDataCallback = nullptr;
  m_StreamHandlerDataCallback = nullptr;
  DropSource();
  delete m_pTagFilter;
  delete m_pTagVideoDB;
}

BOOL CVideoTagger::MakeSource() {
  DropSource();
  m_ReceiverType = -1;
  for (int i = 0; i < 3; ++i) {
    if (m_Setting.SerialBoxType == m_ReceiverTypeDesc[i]) m_ReceiverType = i;
  }
  if (m_ReceiverType != 0) return FALSE;
  CTrpReceiver* r = new CTrpReceiver;
  r->SetAddress(m_Setting.IP.c_str());  // a refused address leaves none
  r->SetPort(m_Setting.Port);
  r->RegisterDataCallBack(&CVideoTagger::OrgDataCallback, this);
  m_pDataReceiver = r;
  return TRUE;
}

void CVideoTagger::DropSource() {
  if (m_pDataReceiver == nullptr) return;
  m_pDataReceiver->Disconnect();
  delete m_pDataReceiver;
  m_pDataReceiver = nullptr;
}

int CVideoTagger::TestConnection() {
  if (!MakeSource()) return 0;
  const int ok = m_pDataReceiver->TestConnection();
  DropSource();
  return ok;
}

int CVideoTagger::IsVaildRuleFile(const char* name, const char* version) {
  return m_pTagFilter->IsVaildRuleFile(name, version);
}

int CVideoTagger::SaveFilterRule(const char* name, const char* version, int byPath) {
  return m_pTagFilter->SaveFilterRule(name, version, byPath);
}

int CVideoTagger::BuildFilterRule(const char* name, const char* version, int byPath) {
  m_Setting.TagFilterName = name ? name : "";
  return m_pTagFilter->BuildFilterRule(name, version, byPath);
}

void CVideoTagger::AddFilterRule(const char* original, const char* replaced, int index) {
  std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
  TagFilter rule{original ? original : "", replaced ? replaced : ""};
  if (index >= 0 && index < static_cast<int>(table.size())) {
    table.insert(table.begin() + index, rule);
  } else {
    table.push_back(rule);
  }
}

int CVideoTagger::ModifyFilterRule(const char* original, const char* replaced) {
  for (TagFilter& rule : m_pTagFilter->m_aFilterTable) {
    if (rule.Replaced == (replaced ? replaced : "")) {
      rule.Original = original ? original : "";
      return 1;
    }
  }
  return 0;
}

void CVideoTagger::DeleteFilterRule(int index) {
  std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
  if (index >= 0 && index < static_cast<int>(table.size())) table.erase(table.begin() + index);
}

void CVideoTagger::GetFilterAtIndex(int index, QvString** original, QvString** replaced) {
  std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
  const bool in = index >= 0 && index < static_cast<int>(table.size());
  if (original) *original = in ? &table[static_cast<size_t>(index)].Original : nullptr;
  if (replaced) *replaced = in ? &table[static_cast<size_t>(index)].Replaced : nullptr;
}

int CVideoTagger::GetFilterRuleCount() { return static_cast<int>(m_pTagFilter->m_aFilterTable.size()); }

void CVideoTagger::ClearAllFilters() { m_pTagFilter->m_aFilterTable.clear(); }

void CVideoTagger::OnConnect() {
  if (!MakeSource()) return;
  static_cast<CTrpReceiver*>(m_pDataReceiver)->SetMaxWaitTime(static_cast<DWORD>(m_pTagFilter->m_MaxWaitTime) * 1000u);
  m_pDataReceiver->Connect();
}

int CVideoTagger::PosConnect(fnRawDataCallBackProc callback, void* context, int wait) {
  m_RawDataCallback = callback;
  m_RawDataCallbackContext = context;
  OnConnect();
  if (!wait) return 1;
  if (m_pDataReceiver == nullptr) return 0;
  const DWORD first = clientkit::GetTickCount();
  for (;;) {
    if (m_pDataReceiver->GetCurrentStatus() == CDataReceiverBase::Connected) return 1;
    if (clientkit::GetTickCount() - first > kConnectWaitMs) break;
    clientkit::SleepOnClock(kConnectPollMs);
  }
  OnDisconnect();
  return 0;
}

int CVideoTagger::OnDisconnect() {
  if (m_pDataReceiver == nullptr) return 0;
  DropSource();
  m_RawDataCallback = nullptr;
  return 1;
}

int CVideoTagger::PosDisconnect() {
  if (m_pDataReceiver) m_pDataReceiver->Disconnect();
  return 1;
}

int CVideoTagger::MakeCopy(IVideoTagger* other) {
  if (other && other != this) m_Setting = *other->GetSetting();
  return 1;
}

void CVideoTagger::SetFilterData(const char* text) { m_pTagFilter->m_OriginalData = text ? text : ""; }

void CVideoTagger::SetSaveFolderForNAS(int folder) { m_pTagFilter->SetSaveFolderForNAS(folder); }

void CVideoTagger::SetCodePage(int page) { m_pTagFilter->SetCodePage(page); }

int CVideoTagger::GetCodePage() { return m_pTagFilter ? m_pTagFilter->GetCodePage() : 0; }

void CVideoTagger::Notice(const char* marker) {
  fnPosDataCallBackProc stream = m_StreamHandlerDataCallback;
  if (!stream) return;
  std::unique_ptr<FilteredData> notice(new FilteredData);
  notice->bIsEventNotify = TRUE;
  notice->data = marker;
  notice->nDataLength = static_cast<int>(strlen(marker));
  stream(notice.get(), m_PosDataCallbackContext, this);
}

void CVideoTagger::OrgDataCallback(unsigned char* data, int length, void* context) {
  CVideoTagger* self = static_cast<CVideoTagger*>(context);
  if (self == nullptr || data == nullptr || length < 0) return;
  if (IsText(data, length, kPosMarkerLost)) {
    self->m_bConnectionLost = TRUE;
    self->Notice(kPosMarkerLost);
    // A lost connection ends a pending transaction as a pause does; the
    // buffer holds 1025 bytes.
    memcpy(data, kPosMarkerNoData, static_cast<size_t>(kPosMarkerNoDataLen) + 1);
    length = kPosMarkerNoDataLen;
  } else if (IsText(data, length, kPosMarkerEstablished)) {
    self->m_bConnectionLost = FALSE;
    self->Notice(kPosMarkerEstablished);
    return;
  }
  length = CPosTextFilter::DropZeroBytes(data, length);
  if (fnRawDataCallBackProc raw = self->m_RawDataCallback) {
    std::string copy = self->m_pTagFilter->WithoutNoDataMarker(reinterpret_cast<const char*>(data), length);
    raw(&copy[0], static_cast<int>(copy.size()), self->m_RawDataCallbackContext);
  }
  std::vector<FilteredData*> records;
  if (fnPosDataCallBackProc display = self->m_DisplayDataCallback) {
    self->m_pTagFilter->FilterDataForDisplay(data, records);
    for (FilteredData* r : records) {
      std::unique_ptr<FilteredData> owned(r);
      display(r, self->m_PosDataCallbackContext, self);
    }
    records.clear();
  }
  if (fnPosDataCallBackProc stream = self->m_StreamHandlerDataCallback) {
    self->m_pTagFilter->FilterDataForStreamHanlder(data, records);
    for (FilteredData* r : records) {
      std::unique_ptr<FilteredData> owned(r);
      stream(r, self->m_PosDataCallbackContext, self);
    }
  }
}

IVideoTagger* VideoTagger_Create(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, void* context, int) {
  return new CVideoTagger(display, stream, context);
}

void VideoTagger_Release(IVideoTagger* tagger) { delete tagger; }

namespace {
// Control name, recorder name.
const char* const kBoxTypes[][2] = {{"KVR-T52", "KTX-R47"}, {"KVR-T52_A", "KTX-R47_A"}};
}  // namespace

std::string RecorderBoxType(const std::string& controlType) {
  for (const auto& t : kBoxTypes)
    if (controlType == t[0]) return t[1];
  return controlType;
}

std::string ControlBoxType(const std::string& recorderType) {
  for (const auto& t : kBoxTypes)
    if (recorderType == t[1]) return t[0];
  return recorderType;
}

}  // namespace vistel
