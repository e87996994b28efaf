// STAND-IN: the point-of-sale device list until the point-of-sale text tagging is built.
//
// What the live server's POS settings methods use of the device list
// (g_pVideoTaggerContainer): the active and the deleted devices, the next
// free POS id, the settings file "PosSetup.xml" in the POS folder of the
// recording disk, and a restart that rebuilds the list from that file. The
// stand-in connects no tag filters: a restart only reconnects the active
// devices that are enabled.
//
// Threads: one owner thread at a time; a restart and a reader on another
// thread race, as the device list they stand for does.
// Ownership: the container owns every tagger in its two lists.
#pragma once

#include <vector>

#include "POS/VideoTagger.h"
#include "base/Types.h"

class CVideoTaggerContainer {
 public:
  static constexpr DWORD kFirstPosId = 70000;

  CVideoTaggerContainer();
  // Disconnects and releases every device of both lists.
  ~CVideoTaggerContainer();
  CVideoTaggerContainer(const CVideoTaggerContainer&) = delete;
  CVideoTaggerContainer& operator=(const CVideoTaggerContainer&) = delete;

  int GetVideoTaggerCount() const { return static_cast<int>(m_aVideoTagger.size()); }
  int GetDeletedVideoTaggerCount() const { return static_cast<int>(m_aDeletedVideoTagger.size()); }
  // An active device; null outside the list.
  IVideoTagger* GetIVideoTagger(int index);
  DWORD GetNextPosID() const { return m_dwNextID; }

  // Writes the active, then the deleted devices as "PosSetup.xml" (the old
  // file removed first). Nothing without a POS folder.
  void FlushPosSettingToXML();
  // Writes the devices as a "PosSetup.xml" at path (replacing a file
  // there). FALSE when it could not be written.
  static BOOL FlushPosSettingToXML(const char* path, const std::vector<EPOS_Setting>& devices);
  // Replaces both lists with the devices of "PosSetup.xml", sorted by their
  // Status; the next id follows the ids read. FALSE, lists untouched, when
  // there is no file.
  BOOL GetPosSettingFromXML();
  // Disconnects every device, reloads "PosSetup.xml" and connects the
  // enabled active devices.
  void Restart();

  std::vector<IVideoTagger*> m_aVideoTagger;
  std::vector<IVideoTagger*> m_aDeletedVideoTagger;
  DWORD m_dwNextID;

 private:
  void ReleaseAll();
};
