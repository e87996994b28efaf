/*
 * Keeps one record per instance number in a process-wide map; the setters fill a record slot by
 * slot and the getters read one slot back. One mutex guards the map for the length of a call. It
 * does not guard the objects themselves: a returned pointer is a plain one, so its owner must keep
 * the object alive while it is used.
 */
#include "Vistel/model/InstanceLinks.h"

#include <map>
#include <mutex>

namespace vistel {

namespace {

struct Links {
  CLiveView* engine = nullptr;
  clientkit::HWND viewer = 0;
  CRemoteServerMgr* mgr = nullptr;
  CTreeItemMgr* items = nullptr;
};

std::mutex g_mu;
// Built on the first call. Callers hold g_mu, which also covers their use of the returned
// reference.
std::map<int, Links>& Table() {
  static std::map<int, Links> table;
  return table;
}

}  // namespace

void SetInstanceEngine(int instance, CLiveView* engine) {
  std::lock_guard<std::mutex> g(g_mu);
  // operator[] adds an empty record for a new instance, so the setters may run in any order.
  Table()[instance].engine = engine;
}

void SetInstanceViewer(int instance, clientkit::HWND viewer) {
  std::lock_guard<std::mutex> g(g_mu);
  Table()[instance].viewer = viewer;
}

void SetInstanceServerMgr(int instance, CRemoteServerMgr* mgr) {
  std::lock_guard<std::mutex> g(g_mu);
  Table()[instance].mgr = mgr;
}

void SetInstanceTreeItemMgr(int instance, CTreeItemMgr* items) {
  std::lock_guard<std::mutex> g(g_mu);
  Table()[instance].items = items;
}

CTreeItemMgr* InstanceTreeItemMgr(int instance) {
  std::lock_guard<std::mutex> g(g_mu);
  auto it = Table().find(instance);
  return it == Table().end() ? nullptr : it->second.items;
}

CLiveView* InstanceEngine(int instance) {
  std::lock_guard<std::mutex> g(g_mu);
  auto it = Table().find(instance);
  return it == Table().end() ? nullptr : it->second.engine;
}

clientkit::HWND InstanceViewer(int instance) {
  std::lock_guard<std::mutex> g(g_mu);
  auto it = Table().find(instance);
  return it == Table().end() ? 0 : it->second.viewer;
}

CRemoteServerMgr* InstanceServerMgr(int instance) {
  std::lock_guard<std::mutex> g(g_mu);
  auto it = Table().find(instance);
  return it == Table().end() ? nullptr : it->second.mgr;
}

}  // namespace vistel
