/*
 * Keeps a list of heap-allocated records and answers lookups by item id, or by server, camera and
 * stream together, with linear scans in table order. Records enter through AddItem, which adopts
 * the pointer, or SetAllItems, which copies. They leave through Clear or RemoveMarkedItems, which
 * delete them. Find and Clear take no lock themselves, so the public operations lock first and
 * then call them.
 */
#include "Vistel/model/TreeItemMgr.h"

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"

namespace vistel {

namespace ck = clientkit;

CTreeItemMgr::~CTreeItemMgr() { Clear(); }

void CTreeItemMgr::Clear() {
  for (TreeItemInfo* p : m_Items) delete p;
  m_Items.clear();
}

TreeItemInfo* CTreeItemMgr::Find(int itemId) {
  for (TreeItemInfo* p : m_Items)
    if (p->nItemId == itemId) return p;
  return nullptr;
}

// Item ids are not checked for duplicates: a second record with the same id is stored, but Find
// keeps returning the earlier one.
void CTreeItemMgr::AddItem(TreeItemInfo* item) {
  ck::CCritSecLock lock(m_Lock);
  m_Items.push_back(item);
}

int CTreeItemMgr::GetServerId(int itemId) {
  ck::CCritSecLock lock(m_Lock);
  const TreeItemInfo* p = Find(itemId);
  return p ? p->nServerId : -1;
}

int CTreeItemMgr::GetCameraId(int itemId) {
  ck::CCritSecLock lock(m_Lock);
  const TreeItemInfo* p = Find(itemId);
  return p ? p->nCameraId : -1;
}

int CTreeItemMgr::FindItem(int serverId, int cameraId, int stream) {
  ck::CCritSecLock lock(m_Lock);
  for (const TreeItemInfo* p : m_Items)
    if (p->nServerId == serverId && p->nCameraId == cameraId && p->nStream == stream) return p->nItemId;
  return -1;
}

bool CTreeItemMgr::GetItem(int itemId, TreeItemInfo& out) {
  ck::CCritSecLock lock(m_Lock);
  const TreeItemInfo* p = Find(itemId);
  if (p == nullptr) return false;
  out = *p;
  return true;
}

// Overwrites the whole record, its nItemId included, so passing an item with a different id makes
// later lookups find the record under that id.
bool CTreeItemMgr::SetItem(int itemId, const TreeItemInfo& item) {
  ck::CCritSecLock lock(m_Lock);
  TreeItemInfo* p = Find(itemId);
  if (p == nullptr) return false;
  *p = item;
  return true;
}

bool CTreeItemMgr::GetAllItems(std::vector<TreeItemInfo*>& out) {
  ck::CCritSecLock lock(m_Lock);
  out.clear();
  for (const TreeItemInfo* p : m_Items) out.push_back(new TreeItemInfo(*p));
  return true;
}

std::vector<TreeItemInfo> CTreeItemMgr::AllItems() {
  ck::CCritSecLock lock(m_Lock);
  std::vector<TreeItemInfo> out;
  out.reserve(m_Items.size());
  for (const TreeItemInfo* p : m_Items) out.push_back(*p);
  return out;
}

bool CTreeItemMgr::SetAllItems(const std::vector<TreeItemInfo*>& items) {
  ck::CCritSecLock lock(m_Lock);
  Clear();
  for (const TreeItemInfo* p : items) m_Items.push_back(new TreeItemInfo(*p));
  return true;
}

bool CTreeItemMgr::RemoveMarkedItems(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance);
  // Backwards, so the indexes still to visit stay valid.
  for (size_t i = m_Items.size(); i-- > 0;) {
    TreeItemInfo* p = m_Items[i];
    if (p->nServerId != serverId) continue;
    // Only mark 2 removes a record. With no manager for the instance every record stays, and the
    // result is still true.
    if (mgr == nullptr || mgr->GetCameraUpdateMark(serverId, p->nCameraId) != 2) continue;
    delete p;
    m_Items.erase(m_Items.begin() + static_cast<long>(i));
  }
  return true;
}

}  // namespace vistel
