/*
 * Connects one POS device's receiver to its filter rules and to the owner's callbacks. Connecting
 * builds a receiver from the current settings and registers a static callback, through which each
 * chunk comes back on the receiver thread. There, connection markers become state and notices, and
 * other text goes to the raw callback, then the display filter, then the stream filter. The
 * receiver is replaced on each connect or test, while the filter object lives as long as the
 * tagger. Teardown must therefore stop the receiver before the filter is deleted.
 */
#include "POS/VideoTagger.h"

#include <cstring>
#include <memory>
#include <vector>

#include "POS/DataReceiver.h"
#include "base/Globals.h"
#include "base/utils.h"
#include "core/QvLogD.h"

namespace {

// Length and bytes must both match, so a chunk that merely contains a marker among other text is
// treated as ordinary data.
bool IsText(const BYTE* data, int length, const char* text) {
  return length == static_cast<int>(strlen(text)) && memcmp(data, text, static_cast<size_t>(length)) == 0;
}

}  // namespace

class CVideoTagger : public IVideoTagger {
 public:
  // The serial box types; the first two have a TCP receiver.
  static constexpr const char* m_ReceiverTypeDesc[] = {"KTX-R47", "KTX-R47_A", "TCP Client"};

  CVideoTagger(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, LPVOID context) {
    m_Setting.Reset();
    m_pTagFilter = new CTagFilterBase;
    m_DisplayDataCallback = display;
    m_StreamHandlerDataCallback = stream;
    m_PosDataCallbackContext = context;
  }

  ~CVideoTagger() override {
    // Callbacks are cleared first, so a chunk that arrives while the receiver is stopping finds
    // null and is not passed on. The receiver goes before the filter because its thread uses
    // m_pTagFilter.
    m_RawDataCallback = nullptr;
    m_DisplayDataCallback = nullptr;
    m_StreamHandlerDataCallback = nullptr;
    m_RawDataCallbackContext = nullptr;
    m_PosDataCallbackContext = nullptr;
    DropReceiver();
    delete m_pTagFilter;
  }

  BOOL TestConnection() override {
    // MakeReceiver drops the receiver already there, so a test ends a running connection and the
    // owner has to connect again.
    if (!MakeReceiver()) return FALSE;
    const BOOL ok = m_pDataReceiver->TestConnection();
    DropReceiver();
    return ok;
  }

  EPOS_Setting* GetSetting() override { return &m_Setting; }

  BOOL IsVaildRuleFile(const char* ruleFile, const char* ruleVersion) override {
    return m_pTagFilter->IsVaildRuleFile(ruleFile, ruleVersion);
  }
  BOOL SaveFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bExport) override {
    return m_pTagFilter->SaveFilterRule(ruleFile, ruleVersion, bExport);
  }
  BOOL BuildFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bImport) override {
    // The name is stored before the load and stays even when the load returns FALSE.
    m_Setting.TagFilterName = ruleFile ? ruleFile : "";
    return m_pTagFilter->BuildFilterRule(ruleFile ? ruleFile : "", ruleVersion, bImport);
  }

  void AddFilterRule(const char* original, const char* replaced, int AtIndex) override {
    std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
    TagFilter rule{original ? original : "", replaced ? replaced : ""};
    // With three rules, index 1 inserts before the second rule; -1 or 3 appends.
    if (AtIndex >= 0 && AtIndex < static_cast<int>(table.size())) {
      table.insert(table.begin() + AtIndex, rule);
    } else {
      table.push_back(rule);
    }
  }
  BOOL ModifyFilterRule(const char* original, const char* replaced) override {
    for (TagFilter& rule : m_pTagFilter->m_aFilterTable) {
      // The replacement text is the key here and the original is what changes. A null `replaced`
      // matches a rule whose replacement is empty; with duplicates only the first is changed.
      if (rule.Replaced == (replaced ? replaced : "")) {
        rule.Original = original ? original : "";
        return TRUE;
      }
    }
    return FALSE;
  }
  void DeleteFilterRule(int index) override {
    std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
    if (index >= 0 && index < static_cast<int>(table.size())) table.erase(table.begin() + index);
  }
  void GetFilterAtIndex(int index, QvString** original, QvString** replaced) override {
    std::vector<TagFilter>& table = m_pTagFilter->m_aFilterTable;
    const bool in = index >= 0 && index < static_cast<int>(table.size());
    if (original) *original = in ? &table[static_cast<size_t>(index)].Original : nullptr;
    if (replaced) *replaced = in ? &table[static_cast<size_t>(index)].Replaced : nullptr;
  }
  int GetFilterRuleCount() override { return static_cast<int>(m_pTagFilter->m_aFilterTable.size()); }
  void ClearAllFilters() override { m_pTagFilter->m_aFilterTable.clear(); }
  BOOL CheckConnectionLost() override { return m_bConnectionLost; }

  BOOL PosConnect(fnRawDataCallBackProc callback, LPVOID context, BOOL bSync) override {
    // Stored before OnConnect, since the receiver thread may deliver data as soon as it runs.
    m_RawDataCallback = callback;
    m_RawDataCallbackContext = context;
    OnConnect();
    // Without bSync the result says nothing about the connection: it is TRUE even when the box
    // type has no receiver.
    if (!bSync) return TRUE;
    if (m_pDataReceiver == nullptr) return FALSE;
    const PosTimings t = GetPosTimings();
    const DWORD started = GetMsCount();
    for (;;) {
      // The status is tested before the clock, so a box that connects during the last sleep still
      // counts. With the default times it is polled about every 100 ms, and the wait ends at the
      // first pass later than 5000 ms.
      if (m_pDataReceiver->GetCurrentStatus() == CDataReceiverBase::Connected) return TRUE;
      if (GetMsCount() - started > t.syncConnectMs) break;
      SleepMs(t.syncPollMs);
    }
    // Without this the receiver would live on after the caller was told FALSE.
    OnDisconnect();
    return FALSE;
  }

  BOOL OnDisconnect() override {
    if (m_pDataReceiver == nullptr) return FALSE;
    // The receiver is stopped before the raw callback is cleared, so chunks delivered during the
    // stop still reach it. The display and stream callbacks stay set for the next connect.
    DropReceiver();
    m_RawDataCallback = nullptr;
    return TRUE;
  }

  BOOL MakeCopy(IVideoTagger* other) override {
    // Only the settings are copied; rules, receiver and callbacks remain this tagger's own.
    if (other) m_Setting = *other->GetSetting();
    return TRUE;
  }
  void SetFilterData(const char* text) override { m_pTagFilter->m_OriginalData = text ? text : ""; }
  void SetSaveFolderForNAS(BOOL) override {}
  DWORD GetCodePage() override { return m_pTagFilter->m_dwCodePage; }

 private:
  // FALSE when the box type has no receiver.
  BOOL MakeReceiver() {
    // Dropping the old receiver first keeps at most one per tagger, and leaves none when the type
    // is refused below.
    DropReceiver();
    m_ReceiverType = -1;
    int i = 0;
    for (const char* type : m_ReceiverTypeDesc) {
      if (m_Setting.SerialBoxType == type) m_ReceiverType = i;
      ++i;
    }
    // "TCP Client" gets index 2 and an unknown text keeps -1; both end here.
    if (m_ReceiverType != 0 && m_ReceiverType != 1) return FALSE;
    CTrpReceiver* r = new CTrpReceiver;
    // Address and port are read from the settings now, so a later change takes effect only at the
    // next connect or test.
    r->SetAddress(m_Setting.IP.c_str());
    r->SetPort(m_Setting.Port);
    r->RegisterDataCallBack(&CVideoTagger::OrgDataCallback, this);
    m_pDataReceiver = r;
    return TRUE;
  }

  void DropReceiver() {
    if (m_pDataReceiver == nullptr) return;
    m_pDataReceiver->Disconnect();
    delete m_pDataReceiver;
    m_pDataReceiver = nullptr;
  }

  void OnConnect() {
    if (!MakeReceiver()) return;
    // The rules hold the wait in seconds and the receiver takes milliseconds: 60 becomes 60000. It
    // is read at connect time, which is why rules are loaded beforehand. The cast holds because
    // MakeReceiver creates no other receiver type.
    static_cast<CTrpReceiver*>(m_pDataReceiver)
        ->SetMaxWaitTime(static_cast<DWORD>(m_pTagFilter->m_MaxWaitTime) * 1000u);
    m_pDataReceiver->Connect();
  }

  void Notice(const char* marker) {
    // One read into a local makes the tested pointer the one called, even if the owner clears the
    // member in between.
    fnPosDataCallBackProc stream = m_StreamHandlerDataCallback;
    if (!stream) return;
    FilteredData notice;
    notice.bIsEventNotify = TRUE;
    notice.data = marker;
    notice.nDataLength = static_cast<int>(strlen(marker));
    stream(&notice, m_PosDataCallbackContext, this);
  }

  void Filtered(void (CTagFilterBase::*filter)(const BYTE*, std::vector<FilteredData*>&), fnPosDataCallBackProc cb,
                const BYTE* text) {
    // Without a callback the filter does not run at all.
    if (!cb) return;
    std::vector<FilteredData*> records;
    (m_pTagFilter->*filter)(text, records);
    for (FilteredData* r : records) {
      // Takes ownership for one pass, so the record is deleted right after its callback; a
      // callback that needs the data later must copy it.
      std::unique_ptr<FilteredData> owned(r);
      cb(r, m_PosDataCallbackContext, this);
    }
  }

  static void OrgDataCallback(BYTE* data, int length, LPVOID context) {
    CVideoTagger* self = static_cast<CVideoTagger*>(context);
    if (self == nullptr || data == nullptr || length < 0) return;
    if (IsText(data, length, POS_MARKER_LOST)) {
      self->m_bConnectionLost = TRUE;
      self->Notice(POS_MARKER_LOST);
      if (CQvLogD* log = g_pSystemLogd) log->WritePosConnectionLost(self->m_Setting.Name.c_str(), nullptr);
      // A lost connection ends a pending transaction as a pause does.
      memcpy(data, POS_MARKER_NO_DATA, static_cast<size_t>(POS_MARKER_NO_DATA_LEN) + 1);
      // The chunk now reads as the no-data marker and continues to the filters below, unlike the
      // established marker, which returns early.
      length = POS_MARKER_NO_DATA_LEN;
    } else if (IsText(data, length, POS_MARKER_ESTABLISHED)) {
      self->m_bConnectionLost = FALSE;
      self->Notice(POS_MARKER_ESTABLISHED);
      return;
    }
    // The filters get the pointer without a length, so zero bytes within the text are removed
    // first.
    length = CPosTextFilter::DropZeroBytes(data, length);
    if (fnRawDataCallBackProc raw = self->m_RawDataCallback) {
      // The raw callback gets its own copy, so changes it makes cannot reach the filters. The
      // added zero is not counted: five characters arrive as six bytes with length 5.
      std::string copy = self->m_pTagFilter->WithoutNoDataMarker(reinterpret_cast<const char*>(data), length);
      std::vector<BYTE> bytes(copy.begin(), copy.end());
      bytes.push_back(0);
      raw(bytes.data(), static_cast<int>(copy.size()), self->m_RawDataCallbackContext);
    }
    self->Filtered(&CTagFilterBase::FilterDataForDisplay, self->m_DisplayDataCallback, data);
    self->Filtered(&CTagFilterBase::FilterDataForStreamHanlder, self->m_StreamHandlerDataCallback, data);
  }

  // Starts TRUE, so a tagger that has never connected reports a lost connection. Only the two
  // connection markers change it, on the receiver thread, while the owner may be reading it.
  std::atomic<BOOL> m_bConnectionLost{TRUE};
  int m_ReceiverType = -1;
};

IVideoTagger* VideoTagger_Create(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, LPVOID context, int) {
  return new CVideoTagger(display, stream, context);
}

void VideoTagger_Release(IVideoTagger* tagger) { delete tagger; }
