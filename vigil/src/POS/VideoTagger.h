// IVideoTagger: one point-of-sale device at run time. It holds the device's
// settings, owns its receiver (DataReceiver.h) and its filter rules and
// filters (TagFilter.h), and turns every chunk the receiver delivers into
// three outputs: the raw text (zero bytes and the no-data marker removed,
// never a marker) for the raw callback given to PosConnect, and filtered
// records for the display and stream callbacks given at creation. The
// stream callback also gets the connection notices ("### CONNECTION LOST
// ###" and "### CONNECTION ESTABLISHED ###" as event records); a lost
// connection ends a pending transaction like a pause.
//
// Serial box types: "KTX-R47" and "KTX-R47_A" connect over TCP; any other
// text (also "TCP Client") makes no receiver.
//
// Threads: the owner creates, connects, tests, loads rules and releases
// from one thread, rules before connecting. The callbacks run on the
// receiver thread and must take their own locks. VideoTagger_Release stops
// the receiver first, so no callback runs once it returns.
// Ownership: VideoTagger_Create's result is the caller's, released with
// VideoTagger_Release. A record passed to a callback is deleted after it.
#pragma once

#include <atomic>

#include "formats/PosSetting.h"
#include "POS/TagFilter.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

class CDataReceiverBase;

typedef void (*fnRawDataCallBackProc)(BYTE* data, int length, LPVOID context);
// record, the context given at creation, the tagger
typedef void (*fnPosDataCallBackProc)(FilteredData* data, LPVOID context, LPVOID tagger);

class IVideoTagger {
 public:
  IVideoTagger() = default;
  virtual ~IVideoTagger() = default;
  IVideoTagger(const IVideoTagger&) = delete;
  IVideoTagger& operator=(const IVideoTagger&) = delete;

  // 1 when the box's data connection opens (the tagger is left without a
  // receiver either way); 0 also for a type without a receiver.
  virtual BOOL TestConnection() = 0;
  // The settings; owners read and change them through it.
  virtual EPOS_Setting* GetSetting() = 0;
  virtual BOOL IsVaildRuleFile(const char* ruleFile, const char* ruleVersion) = 0;
  virtual BOOL SaveFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bExport) = 0;
  // Stores ruleFile as the TagFilterName and loads the rules.
  virtual BOOL BuildFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bImport) = 0;
  // Inserted before AtIndex when it is a rule's index, appended otherwise.
  virtual void AddFilterRule(const char* original, const char* replaced, int AtIndex) = 0;
  // The first rule replaced by `replaced` gets `original`; FALSE when none.
  virtual BOOL ModifyFilterRule(const char* original, const char* replaced) = 0;
  virtual void DeleteFilterRule(int index) = 0;
  // Pointers into the table (valid until it changes), or both null.
  virtual void GetFilterAtIndex(int index, QvString** original, QvString** replaced) = 0;
  virtual int GetFilterRuleCount() = 0;
  virtual void ClearAllFilters() = 0;
  virtual BOOL CheckConnectionLost() = 0;
  // Connects with the raw callback (either may be null). Without bSync TRUE
  // at once; with bSync waits (polling) for the box: FALSE after the wait or
  // for a type without a receiver, the tagger then disconnected.
  virtual BOOL PosConnect(fnRawDataCallBackProc callback, LPVOID context, BOOL bSync) = 0;
  // Stops and destroys the receiver and clears the raw callback; FALSE
  // without a receiver.
  virtual BOOL OnDisconnect() = 0;
  // Copies the other tagger's settings.
  virtual BOOL MakeCopy(IVideoTagger* other) {
    (void)other;
    return TRUE;
  }
  virtual void SetFilterData(const char* text) = 0;
  virtual void SetSaveFolderForNAS(BOOL bNAS) = 0;
  virtual DWORD GetCodePage() = 0;

  EPOS_Setting m_Setting;

 protected:
  // Read on the receiver thread while the owner sets or clears them.
  std::atomic<fnRawDataCallBackProc> m_RawDataCallback{nullptr};
  std::atomic<LPVOID> m_RawDataCallbackContext{nullptr};
  std::atomic<fnPosDataCallBackProc> m_DisplayDataCallback{nullptr};
  std::atomic<fnPosDataCallBackProc> m_StreamHandlerDataCallback{nullptr};
  std::atomic<LPVOID> m_PosDataCallbackContext{nullptr};
  CDataReceiverBase* m_pDataReceiver = nullptr;
  CTagFilterBase* m_pTagFilter = nullptr;
};

// A new tagger with reset settings; either callback may be null. posIndex is
// not used.
IVideoTagger* VideoTagger_Create(fnPosDataCallBackProc display, fnPosDataCallBackProc stream, LPVOID context,
                                 int posIndex);
// Stops and destroys the tagger; nothing for null.
void VideoTagger_Release(IVideoTagger* tagger);
