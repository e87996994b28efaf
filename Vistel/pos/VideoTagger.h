// IVideoTagger: one point-of-sale device of the live-view control. It holds
// the device's settings, its rule set and filter (TagFilter.h), a tag
// database that stores nothing, and while connected its data source
// (DataReceiver.h). Every chunk of the source reaches up to three
// callbacks: the raw text (zero bytes and the first no-data marker
// removed), display records and stream-handler records; the stream callback
// also gets the connection markers as notice records. The POS dialogs use
// taggers mostly as holders of settings and rule sets, without callbacks.
//
// Serial box types: only "KVR-T52" has a data source; any other type makes
// TestConnection and connecting fail with 0.
//
// Threads: the owner creates, connects, tests, edits rules and releases
// from one thread, rules before connecting, never from inside a callback.
// The callbacks run on the source's worker. VideoTagger_Release stops the
// source first, so no callback runs once it returns.
// Ownership: a record handed to a callback is the tagger's, valid during
// the call.
#pragma once

#include <atomic>
#include <string>

#include "Vistel/pos/DataReceiver.h"
#include "Vistel/pos/TagFilter.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/PosSetting.h"

namespace vistel {

using clientkit::ECamera_Association;
using clientkit::EPOS_Setting;

class IVideoTagger;
typedef void (*fnRawDataCallBackProc)(char* text, int length, void* context);
typedef void (*fnPosDataCallBackProc)(FilteredData* record, void* context, IVideoTagger* tagger);

// The tag database beside each filter: nothing in the control calls it.
class CTagVideoDB {
 public:
  virtual ~CTagVideoDB() = default;
  virtual int TagTime(DWORD first, DWORD second) = 0;
  virtual int TagText(QvString text) = 0;
};

class CPosTagVideoDB : public CTagVideoDB {
 public:
  int TagTime(DWORD, DWORD) override { return 1; }
  int TagText(QvString) override { return 1; }
};

// The control's defaults of a device record.
void ResetPosSetting(EPOS_Setting& s);

class IVideoTagger {
 public:
  IVideoTagger() = default;
  virtual ~IVideoTagger() = default;
  IVideoTagger(const IVideoTagger&) = delete;
  IVideoTagger& operator=(const IVideoTagger&) = delete;

  // 1 when the box's data port answers; the tagger keeps no source.
  virtual int TestConnection() = 0;
  // The tagger's own record, for reading and writing.
  virtual EPOS_Setting* GetSetting() = 0;
  virtual int IsVaildRuleFile(const char* name, const char* version) = 0;
  virtual int SaveFilterRule(const char* name, const char* version, int byPath) = 0;
  // Names the set TagFilterName (also a path) and loads it.
  virtual int BuildFilterRule(const char* name, const char* version, int byPath) = 0;
  // Inserted before index when it is a rule's index, appended otherwise.
  virtual void AddFilterRule(const char* original, const char* replaced, int index) = 0;
  // The first rule whose Replaced is replaced gets original; 0 when none.
  virtual int ModifyFilterRule(const char* original, const char* replaced) = 0;
  virtual void DeleteFilterRule(int index) = 0;
  // Pointers into the table (valid until it changes), or both null.
  virtual void GetFilterAtIndex(int index, QvString** original, QvString** replaced) = 0;
  virtual int GetFilterRuleCount() = 0;
  virtual void ClearAllFilters() = 0;
  virtual BOOL CheckConnectionLost() = 0;
  // Stores the raw callback and connects. Without wait 1; with wait 1 once
  // the source is connected, 0 after a little more than 5 s on the clock
  // seam (the tagger then keeps no source) or without a source type.
  virtual int PosConnect(fnRawDataCallBackProc callback, void* context, int wait) = 0;
  // Stops and deletes the source, clears the raw callback; 0 without one.
  virtual int OnDisconnect() = 0;
  // Stops the source and keeps it; 1.
  virtual int PosDisconnect() = 0;
  // Copies the other tagger's settings record; 1.
  virtual int MakeCopy(IVideoTagger* other) = 0;
  virtual void SetFilterData(const char* text) = 0;
  // The text last stored with SetFilterData or read from the rule file.
  virtual QvString GetFilterData() const { return m_pTagFilter ? m_pTagFilter->m_OriginalData : QvString(); }
  virtual void SetSaveFolderForNAS(int folder) = 0;
  virtual void SetCodePage(int page) = 0;
  virtual int GetCodePage() = 0;

 protected:
  // Read on the source's worker while the owner sets or clears them.
  std::atomic<fnRawDataCallBackProc> m_RawDataCallback{nullptr};
  std::atomic<void*> m_RawDataCallbackContext{nullptr};
  std::atomic<fnPosDataCallBackProc> m_DisplayDataCallback{nullptr};
  std::atomic<fnPosDataCallBackProc> m_StreamHandlerDataCallback{nullptr};
  std::atomic<void*> m_PosDataCallbackContext{nullptr};
  EPOS_Setting m_Setting;
  CDataReceiverBase* m_pDataReceiver = nullptr;
  CTagFilterBase* m_pTagFilter = nullptr;
};

class CVideoTagger : public IVideoTagger {
 public:
  // The lists of the POS dialogs; indexes are stored, order matters.
  static const char* const m_StopBitsDesc[3];
  static const char* const m_BaudrateDesc[19];
  static const char* const m_DataBitsDesc[4];
  static const char* const m_ParityDesc[5];
  static const char* const m_FlowControlDesc[4];
  static const char* const m_FIFOStatusDesc[2];
  static const char* const m_ReceiverTypeDesc[3];
  static const char* const m_DataSourceTypeDesc[2];
  static const char* const m_PrinterProtocolDesc[2];

  CVideoTagger(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, void* context);
  ~CVideoTagger() override;

  int TestConnection() override;
  EPOS_Setting* GetSetting() override { return &m_Setting; }
  int IsVaildRuleFile(const char* name, const char* version) override;
  int SaveFilterRule(const char* name, const char* version, int byPath) override;
  int BuildFilterRule(const char* name, const char* version, int byPath) override;
  void AddFilterRule(const char* original, const char* replaced, int index) override;
  int ModifyFilterRule(const char* original, const char* replaced) override;
  void DeleteFilterRule(int index) override;
  void GetFilterAtIndex(int index, QvString** original, QvString** replaced) override;
  int GetFilterRuleCount() override;
  void ClearAllFilters() override;
  BOOL CheckConnectionLost() override { return m_bConnectionLost; }
  int PosConnect(fnRawDataCallBackProc callback, void* context, int wait) override;
  int OnDisconnect() override;
  int PosDisconnect() override;
  int MakeCopy(IVideoTagger* other) override;
  void SetFilterData(const char* text) override;
  void SetSaveFolderForNAS(int folder) override;
  void SetCodePage(int page) override;
  int GetCodePage() override;

  // Whether the tagger holds a source now.
  bool HasSource() const { return m_pDataReceiver != nullptr; }

  // The wait of a waiting PosConnect and its poll interval (clock seam).
  static constexpr DWORD kConnectWaitMs = 5000;
  static constexpr DWORD kConnectPollMs = 100;

 private:
  // A source for the settings' type and box; FALSE when the type has none.
  BOOL MakeSource();
  void DropSource();
  void OnConnect();
  void Notice(const char* marker);
  static void OrgDataCallback(unsigned char* data, int length, void* context);

  CPosTagVideoDB* m_pTagVideoDB = nullptr;
  std::atomic<BOOL> m_bConnectionLost{TRUE};
  int m_ReceiverType = -1;
};

// A new tagger with the control's default settings; either callback may be
// null. The last argument is not used.
IVideoTagger* VideoTagger_Create(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, void* context,
                                 int unused);
// Stops and deletes the tagger; nothing for null.
void VideoTagger_Release(IVideoTagger* tagger);

// The recorder calls the two serial-box types "KTX-R47" and "KTX-R47_A",
// this control's tables "KVR-T52" and "KVR-T52_A"; the recorder makes no
// receiver for a name it does not know. The control's records keep its own
// names; what goes to the recorder (the device list, the text session's
// connects) carries the recorder's, and what comes from it is read back.
// Any other text passes unchanged both ways.
std::string RecorderBoxType(const std::string& controlType);
std::string ControlBoxType(const std::string& recorderType);

}  // namespace vistel
