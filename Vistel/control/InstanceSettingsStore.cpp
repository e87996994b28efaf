/*
 * Gives the viewer one store object that reads and writes a control instance's settings. The store
 * holds only the instance number; each call finds the settings file, server list, tree items and
 * view managers it needs in the global instance tables, and returns false when one of them is
 * absent. Small records are copied field by field between the viewer's structs and the file's,
 * while the server list passes between the file, the page's managers and the view managers in one
 * call.
 */
#include "Vistel/control/InstanceSettingsStore.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"

namespace vistel {

namespace {

// The viewer's records and the file's name the same values; one list of
// pairs serves both directions.
template <typename A, typename B>
void Copy(bool toFile, A& viewer, B& file) {
  if (toFile) file = viewer;
  else viewer = file;
}

// Copies the look fields that OSD and POS have in common. It is a template because ViewerOsd and
// ViewerPosLook are separate types on the viewer's side, while both file records pass as
// OverlayLook.
template <typename Look>
void CrossLook(bool toFile, Look& v, OverlayLook& o) {
  Copy(toFile, v.fontName, o.fontName);
  Copy(toFile, v.fontSize, o.fontSize);
  Copy(toFile, v.autoFontSize, o.autoFontSize);
  Copy(toFile, v.bold, o.bold);
  Copy(toFile, v.edge, o.edge);
  Copy(toFile, v.fontColor, o.fontColor);
  Copy(toFile, v.backColor, o.backColor);
  // The two names differ, but the number crosses unchanged in both directions.
  Copy(toFile, v.backOpacity, o.transparency);
}

// Both parameters are non-const because toFile decides at run time which one is written; the save
// methods therefore pass a copy of their const argument.
void Cross(bool toFile, ViewerOsd& v, OsdSettings& o) {
  CrossLook(toFile, v, o);
  Copy(toFile, v.enable, o.enable);
  Copy(toFile, v.showCameraName, o.showCameraName);
  Copy(toFile, v.showDate, o.showDate);
  Copy(toFile, v.dateFormat, o.dateFormat);
  Copy(toFile, v.showTime, o.showTime);
  Copy(toFile, v.timeFormat, o.timeFormat);
  Copy(toFile, v.showBitrate, o.showBitrate);
}

void Cross(bool toFile, ViewerNotices& v, NotificationSettings& n) {
  Copy(toFile, v.showRecordingStatus, n.showRecordingStatus);
  Copy(toFile, v.showCameraEvent, n.showCameraEvent);
  Copy(toFile, v.showCountingResult, n.showCountingResult);
  Copy(toFile, v.popupSystemEvent, n.popupSystemEvent);
  Copy(toFile, v.popupEMapEvent, n.popupEMapEvent);
}

// The viewer's settings store: the control's settings file of the instance,
// looked up on every call (a new live port replaces the file's object).
class CInstanceSettingsStore : public IViewerSettingsStore {
 public:
  explicit CInstanceSettingsStore(int instance) : m_instance(instance) {}
  bool IsNew() override {
    CLiveViewerSettings* s = Settings();
    return s != nullptr && s->IsNewDocument();
  }
  bool SaveGeneral(int audio, int sync) override { return Settings() && Settings()->SaveGeneral(audio, sync); }
  bool LoadGeneral(int& audio, int& sync) override { return Settings() && Settings()->LoadGeneral(audio, sync); }
  bool SaveOSD(const ViewerOsd& v) override {
    ViewerOsd from = v;
    OsdSettings o;
    Cross(true, from, o);
    return Settings() && Settings()->SaveOSD(o);
  }
  bool LoadOSD(ViewerOsd& v) override {
    // Read into a local record first, so a failed load leaves the caller's values as they were.
    OsdSettings o;
    if (!Settings() || !Settings()->LoadOSD(o)) return false;
    Cross(false, v, o);
    return true;
  }
  bool SaveSound(int enabled, int fileType, const std::string& fileName) override {
    SoundSettings sound;
    sound.enabled = enabled;
    sound.fileType = fileType;
    sound.fileName = fileName;
    return Settings() && Settings()->SaveSound(sound);
  }
  bool LoadJoystick(std::string& guid, std::vector<std::pair<int, int>>& buttons) override {
    JoystickGuid g;
    if (!Settings() || !Settings()->LoadJoystick(g, buttons)) return false;
    guid = InstanceGuidText(g);
    return true;
  }
  bool SaveJoystick(const std::string& guid, const std::vector<std::pair<int, int>>& buttons) override {
    JoystickGuid g;
    // The order of the tests matters: g is filled by ParseInstanceGuid before SaveJoystick uses
    // it, and a text that does not parse is never saved.
    return Settings() && ParseInstanceGuid(guid, g) && Settings()->SaveJoystick(g, buttons);
  }
  bool LoadPos(ViewerPosLook& v) override {
    PosOverlaySettings o;
    if (!Settings() || !Settings()->LoadPOS(o)) return false;
    CrossLook(false, v, o);
    Copy(false, v.enable, o.enable);
    return true;
  }
  bool LoadNotices(ViewerNotices& v) override {
    NotificationSettings n;
    if (!Settings() || !Settings()->LoadNotification(n)) return false;
    Cross(false, v, n);
    return true;
  }
  bool SaveNotices(const ViewerNotices& v) override {
    ViewerNotices from = v;
    NotificationSettings n;
    Cross(true, from, n);
    return Settings() && Settings()->SaveNotification(n);
  }
  bool LoadSound(int& enabled, int& fileType, std::string& fileName) override {
    SoundSettings sound;
    if (!Settings() || !Settings()->LoadSound(sound)) return false;
    enabled = sound.enabled;
    fileType = sound.fileType;
    fileName = sound.fileName;
    return true;
  }
  // The server list and tree items go into the file with the view managers.
  bool SaveArrangement(const std::vector<std::string>&, int) override { return SaveServerList(); }
  bool SaveServerList() override {
    Lists l(*this);
    if (!l.Complete()) return false;
    // The server and item objects collected here belong to this method, which deletes them after
    // the save whether it worked or not.
    std::vector<CRemoteServer*> servers;
    std::vector<TreeItemInfo*> records;
    l.servers->GetServers(servers);
    l.items->GetAllItems(records);
    int next = 0;
    // The next free id is one above the highest in use: ids 2 and 7 give 8, no servers give 0.
    for (const CRemoteServer* r : servers) next = std::max(next, r->m_nServerId + 1);
    const bool ok = l.settings->SaveRemoteServers(next, servers, records, l.views);
    for (CRemoteServer* r : servers) delete r;
    for (TreeItemInfo* r : records) delete r;
    return ok;
  }
  // The file's servers replace the page's; each item keeps the id of its
  // pane record, so the page's tree and the panes name the same camera.
  bool LoadServerList() override {
    Lists l(*this);
    if (!l.Complete()) return false;
    std::vector<CRemoteServer*> servers;
    std::vector<TreeItemInfo*> records;
    int next = 0, container = 0;
    if (!l.settings->LoadRemoteServers(next, container, servers, records, l.views)) return false;
    for (TreeItemInfo* t : records) {
      GridInfo g;
      // nDisplay1 is the index of the item's record, which LoadRemoteServers makes the same for
      // all view managers, so asking the first is enough. An item without a record keeps the id it
      // was loaded with.
      if (!l.views[0]->GetVirtualCamera(t->nDisplay1, &g)) continue;
      t->nItemId = g.ContainerID;
      // The viewer numbers an item's stream as its view record's duplicate
      // index (1 the camera's first view), which the file stores.
      if (g.DuplicateViewIndex >= 1) t->nStream = g.DuplicateViewIndex;
    }
    // A file without servers leaves the page's lists alone.
    if (!servers.empty()) {
      l.servers->SetServers(servers);
      l.items->SetAllItems(records);
    }
    // These objects are still owned here after the hand-over; the view records are not, since
    // LoadRemoteServers gave them to the view managers.
    for (CRemoteServer* r : servers) delete r;
    for (TreeItemInfo* r : records) delete r;
    return true;
  }
  bool SaveMonitorDisplay() override {
    const std::vector<CViewMgr*> views = ViewMgrs();
    return Settings() && !views.empty() && Settings()->SaveMonitorDisplay(views);
  }
  bool LoadMonitorDisplay(int& layout) override {
    const std::vector<CViewMgr*> views = ViewMgrs();
    if (!Settings() || views.empty() || !Settings()->LoadMonitorDisplay(views)) return false;
    layout = views[0]->GetLayoutIndex();
    return true;
  }

 private:
  // What the server list is read into and written from.
  struct Lists {
    // Looks everything up once per call. Complete must be true before the pointers are used, and
    // it also makes views[0] valid.
    explicit Lists(const CInstanceSettingsStore& store)
        : settings(store.Settings()),
          servers(store.Entry(g_InstanceServerMgrs)),
          items(store.Entry(g_InstanceTreeItemMgrs)),
          views(store.ViewMgrs()) {}
    bool Complete() const { return settings != nullptr && servers != nullptr && items != nullptr && !views.empty(); }
    CLiveViewerSettings* settings;
    CRemoteServerMgr* servers;
    CTreeItemMgr* items;
    std::vector<CViewMgr*> views;
  };
  template <typename T>
  T* Entry(const std::vector<T*>& table) const {
    // The sign is tested before the cast to size_t. With two entries, instances 0 and 1 are found,
    // while -1 and 2 give null; callers test the result for null.
    return m_instance >= 0 && static_cast<size_t>(m_instance) < table.size() ? table[static_cast<size_t>(m_instance)]
                                                                             : nullptr;
  }
  CLiveViewerSettings* Settings() const { return Entry(g_InstanceSettings); }
  std::vector<CViewMgr*> ViewMgrs() const {
    std::vector<CViewMgr*> views;
    if (CLiveView* engine = Entry(g_InstanceEngines))
      for (int i = 0; i < engine->GetViewCount(); ++i) views.push_back(engine->GetViewMgr(i));
    return views;
  }
  int m_instance;
};

}  // namespace

// The number is not checked here: for an instance outside the tables every save and load returns
// false.
IViewerSettingsStore* NewInstanceSettingsStore(int instance) { return new CInstanceSettingsStore(instance); }

}  // namespace vistel
