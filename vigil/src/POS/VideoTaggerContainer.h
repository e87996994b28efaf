// CVideoTaggerContainer: the list of all point-of-sale devices, each a video
// tagger (VideoTagger.h): at most 64 active devices and any number of
// deleted ones, loaded from and written to "PosSetup.xml" (PosSetting.h).
// It connects the enabled active devices with their rules and hands their
// filtered text on: the display callback keeps one overlay entry per camera
// and calls the text-session handler, the stream callback calls the
// insert-record and stream handlers. Handlers not registered are skipped.
//
// The process keeps one in g_pVideoTaggerContainer; the daemon leaves it
// null, which every reader takes as a list without devices.
//
// Threads: the device lists are not locked: they change only in loading,
// assignment, the add operations and destruction, from one thread, while
// no device is connected (Restart disconnects first). The two callbacks run
// on the devices' receiver threads, several at once.
// Locks: m_csPosOSD guards m_vDrawTextData and is held while the
// text-session handler runs, so that handler must not call back into the
// container.
// Ownership: the container owns every device in both lists.
#pragma once

#include <vector>

#include "formats/PosSetting.h"
#include "formats/TextDataForDraw.h"
#include "POS/VideoTagger.h"
#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

typedef void (*fnStreamCallBackProc)(DWORD posId, QvString& text, LPVOID context);
typedef void (*fnInsertRecordProc)(CDateTime time, DWORD pos_id, DWORD codepage, LPCTSTR data, LPCTSTR camera_id,
                                   LPVOID lpData);
typedef void (*fnTextSessionProc)(DWORD dwPosID, DWORD dwCameraID, LPCTSTR sData, int iDisplayTimeout,
                                  BOOL bIsNewTransaction, BOOL bIsCompleteTransaction, BOOL bUseDefault, int iTop,
                                  int iBottom, int iLeft, int iRight, DWORD dwCodepage, LPVOID lpData);

class CVideoTaggerContainer {
 public:
  static constexpr DWORD kFirstPosId = 70000;
  static constexpr size_t kMaxActive = 64;
  // The rule format the devices' rules are loaded with.
  static constexpr const char* kRuleVersion = "3.3.0";

  CVideoTaggerContainer();
  // Disconnects the active devices and releases both lists.
  virtual ~CVideoTaggerContainer();
  CVideoTaggerContainer(const CVideoTaggerContainer&) = delete;
  // Copies of both lists' settings (devices without callbacks), the next
  // identifier and the channel count; nothing else.
  CVideoTaggerContainer& operator=(const CVideoTaggerContainer& rhs);

  // Replaces both lists with the file's devices: "Deleted" ones and those
  // past the 64th active go to the deleted list (the file is then written
  // again); the next identifier follows the identifiers read. FALSE, lists
  // unchanged, without the file; TRUE, unchanged, when it does not parse.
  BOOL GetPosSettingFromXML();
  // The active, then the deleted devices; nothing without a POS folder.
  void FlushPosSettingToXML();
  // Loads and starts the enabled active devices.
  void Initialize();
  // Disconnects every active device, drops the overlay, reloads, starts.
  void Restart();

  // Sets the device's bActive (not written to the file); with both flags
  // set it is started. A bad index writes an assertion line.
  void EnableVideoTagger(int index, BOOL bEnable, BOOL bConnect);
  // Disconnects the device, resets its cameras' overlay entries and marks
  // it "Deleted"; it stays in the active list until the next load.
  void DeleteVideoTagger(int index);
  // Both take the device over; AddVideoTagger gives it the next identifier.
  void AddVideoTagger(IVideoTagger* pVideoTagger);
  void AddDeletedVideoTagger(IVideoTagger* pVideoTagger);

  int GetVideoTaggerCount() const { return static_cast<int>(m_aVideoTagger.size()); }
  int GetDeletedVideoTaggerCount() const { return static_cast<int>(m_aDeletedVideoTagger.size()); }
  // Null outside the list.
  IVideoTagger* GetIVideoTagger(int index);
  IVideoTagger* GetIVideoTagger_Deleted(int index);
  // The first active device with that PosId, or null.
  IVideoTagger* GetIVideoTaggerByDeviceID(DWORD DeviceID);
  // -1 when no active device has it.
  int GetIndexByID(DWORD id);
  // 0 outside the list.
  DWORD GetIdByIndex(int idx);
  DWORD GetNextPosID() const { return m_dwNextID; }
  void SetVideoChannelCount(int count) { m_VideoChannelCount = count; }

  // A later call replaces the handler and its context.
  void RegisterStreamHandler(fnStreamCallBackProc pFunc, LPVOID pContext);
  void RegisterInsertRecordHandler(fnInsertRecordProc pFunc, LPVOID pContext);
  void RegisterTextSessiondHandler(fnTextSessionProc pFunc, LPVOID pContext);

  // Empties the overlay list.
  void ClearAllTransactionData();

  // The devices' record callbacks: lpData the container, lpVideoTagger the
  // device. Null arguments write an assertion line and drop the text.
  static void DisplayDataCallback(FilteredData* data, LPVOID lpData, LPVOID lpVideoTagger);
  static void StreamHandlerDataCallback(FilteredData* data, LPVOID lpData, LPVOID lpVideoTagger);

  // The record callback's camera list: "%5d:%d" of each camera's id and
  // number, joined by ",".
  static QvString CameraListText(const EPOS_Setting& s);

  // Set before the devices connect; read by the callbacks.
  fnStreamCallBackProc m_StreamHandler = nullptr;
  LPVOID m_StreamHandlerContext = nullptr;
  fnInsertRecordProc m_InsertRecordHandler = nullptr;
  LPVOID m_InsertRecordHandlerContext = nullptr;
  fnTextSessionProc m_TextSessionHandler = nullptr;
  LPVOID m_TextSessionHandlerContext = nullptr;

  DWORD m_dwNextID;
  int m_VideoChannelCount = 0;
  QvString m_sServerIP;
  QvString m_sServerType;
  QvString m_sServerVersion;

  CQvCritSec m_csPosOSD;
  std::vector<ETextDataForDraw> m_vDrawTextData GUARDED_BY(m_csPosOSD);

  std::vector<IVideoTagger*> m_aVideoTagger;
  std::vector<IVideoTagger*> m_aDeletedVideoTagger;

 private:
  // Rules, then an asynchronous connect without a raw callback.
  static void Start(IVideoTagger* device);
  void ReleaseAll();
};
