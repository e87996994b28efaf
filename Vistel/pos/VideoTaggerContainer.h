// CVideoTaggerContainer: the POS devices of one recorder as the
// POS-settings control and its dialogs edit them: the devices in use, the
// devices removed and not yet committed, the identifier of the next device,
// and the POS texts drawn on the cameras' video.
//
// Threads: the UI thread of the POS dialogs; the draw texts are guarded by
// m_csPosOSD for whoever draws them.
// Ownership: the container owns every tagger of both lists.
#pragma once

#include <vector>

#include "formats/TextDataForDraw.h"
#include "Vistel/pos/VideoTagger.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/platform/CriticalSection.h"

namespace vistel {

class CVideoTaggerContainer {
 public:
  // Enable and delete ignore indexes above this.
  static constexpr int kMaxIndex = 64;
  static constexpr DWORD kFirstPosId = 70000;

  CVideoTaggerContainer() = default;
  // Disconnects the devices in use, then releases both lists.
  virtual ~CVideoTaggerContainer();
  CVideoTaggerContainer(const CVideoTaggerContainer&) = delete;
  CVideoTaggerContainer& operator=(const CVideoTaggerContainer&) = delete;

  int GetVideoTaggerCount() const { return static_cast<int>(m_aVideoTagger.size()); }
  int GetDeletedVideoTaggerCount() const { return static_cast<int>(m_aDeletedVideoTagger.size()); }
  // Null outside the list.
  IVideoTagger* GetIVideoTagger(int index) const;
  // 0 outside the list.
  DWORD GetIdByIndex(int index) const;
  // Gives the tagger the next PosId and takes it over.
  void AddVideoTagger(IVideoTagger* tagger);
  // Sets bActive; with value and connect both non-zero also loads the
  // device's rule set and connects it without waiting.
  void EnableVideoTagger(int index, int value, int connect);
  // Disconnects and releases the tagger, clears the draw texts of its
  // cameras and removes the entry.
  void DeleteVideoTagger(int index);
  void ReleaseAllVideoTagger();

  QvString m_sServerIP = "127.0.0.1";
  QvString m_sServerType = "SenTrio";
  QvString m_sServerVersion = "2.8.0";
  DWORD m_dwNextID = kFirstPosId;
  int m_VideoChannelCount = 0;
  clientkit::CCriticalSection m_csPosOSD;
  std::vector<ETextDataForDraw> m_vDrawTextData GUARDED_BY(m_csPosOSD);
  std::vector<IVideoTagger*> m_aVideoTagger;
  std::vector<IVideoTagger*> m_aDeletedVideoTagger;

 private:
  bool InList(int index) const { return index >= 0 && index < GetVideoTaggerCount(); }
};

}  // namespace vistel
