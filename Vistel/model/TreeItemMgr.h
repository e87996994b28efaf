// CTreeItemMgr: the table that ties the viewer's tree items to the
// recorders, cameras and streams they stand for. One per live-view control
// instance.
//
// Thread-safe: every operation holds the table's lock for its whole run.
// Callers get copies, never pointers into the table. RemoveMarkedItems asks
// the instance's server manager for camera marks while holding the lock
// (lock order: the table's lock before the manager's).
#pragma once

#include <vector>

#include "Vistel/model/ModelTypes.h"
#include "clientkit/platform/CriticalSection.h"

namespace vistel {

class CTreeItemMgr {
 public:
  CTreeItemMgr() = default;
  virtual ~CTreeItemMgr();
  CTreeItemMgr(const CTreeItemMgr&) = delete;
  CTreeItemMgr& operator=(const CTreeItemMgr&) = delete;

  void SetInstance(int index) { m_nInstance = index; }

  // Takes ownership of the record.
  void AddItem(TreeItemInfo* item);
  // -1 when no record has the item id.
  int GetServerId(int itemId);
  int GetCameraId(int itemId);
  int FindItem(int serverId, int cameraId, int stream);
  bool GetItem(int itemId, TreeItemInfo& out);
  bool SetItem(int itemId, const TreeItemInfo& item);
  // Empties out (without deleting what it held) and appends new copies;
  // the caller owns them.
  bool GetAllItems(std::vector<TreeItemInfo*>& out);
  // Copies of every record, in table order.
  std::vector<TreeItemInfo> AllItems();
  bool SetAllItems(const std::vector<TreeItemInfo*>& items);
  // Deletes the records of serverId whose camera the refresh marked stale.
  bool RemoveMarkedItems(int serverId);

 private:
  TreeItemInfo* Find(int itemId) REQUIRES(m_Lock);
  void Clear() REQUIRES(m_Lock);

  clientkit::CCriticalSection m_Lock;
  std::vector<TreeItemInfo*> m_Items GUARDED_BY(m_Lock);  // owned
  int m_nInstance = 0;
};

}  // namespace vistel
