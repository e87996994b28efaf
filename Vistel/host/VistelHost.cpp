// vistel-host: the page and the container of the live-view control, on
// the JSON-lines channel of clientkit/script/ScriptHost.h. The channel is
// the page's script: it alone carries the account of LoginUserAccount;
// nothing is logged.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/script/ScriptHost.h"

namespace {

// The viewer's settings store: the control's settings file of the instance,
// looked up on every call (a new live port replaces the file's object).
class CInstanceSettingsStore : public vistel::IViewerSettingsStore {
 public:
  explicit CInstanceSettingsStore(int instance) : m_instance(instance) {}
  bool IsNew() override {
    vistel::CLiveViewerSettings* s = Settings();
    return s != nullptr && s->IsNewDocument();
  }
  bool SaveGeneral(int audio, int sync) override { return Settings() && Settings()->SaveGeneral(audio, sync); }
  bool LoadGeneral(int& audio, int& sync) override { return Settings() && Settings()->LoadGeneral(audio, sync); }
  bool SaveOSD(const vistel::ViewerOsd& v) override {
    vistel::OsdSettings o;
    o.enable = v.enable;
    o.fontName = v.fontName;
    o.fontSize = v.fontSize;
    o.autoFontSize = v.autoFontSize;
    o.bold = v.bold;
    o.edge = v.edge;
    o.fontColor = v.fontColor;
    o.backColor = v.backColor;
    o.transparency = v.backOpacity;
    o.showCameraName = v.showCameraName;
    o.showDate = v.showDate;
    o.dateFormat = v.dateFormat;
    o.showTime = v.showTime;
    o.timeFormat = v.timeFormat;
    o.showBitrate = v.showBitrate;
    return Settings() && Settings()->SaveOSD(o);
  }
  bool LoadOSD(vistel::ViewerOsd& v) override {
    vistel::OsdSettings o;
    if (!Settings() || !Settings()->LoadOSD(o)) return false;
    v.enable = o.enable;
    v.fontName = o.fontName;
    v.fontSize = o.fontSize;
    v.autoFontSize = o.autoFontSize;
    v.bold = o.bold;
    v.edge = o.edge;
    v.fontColor = o.fontColor;
    v.backColor = o.backColor;
    v.backOpacity = o.transparency;
    v.showCameraName = o.showCameraName;
    v.showDate = o.showDate;
    v.dateFormat = o.dateFormat;
    v.showTime = o.showTime;
    v.timeFormat = o.timeFormat;
    v.showBitrate = o.showBitrate;
    return true;
  }
  bool SaveSound(int enabled, int fileType, const std::string& fileName) override {
    vistel::SoundSettings sound;
    sound.enabled = enabled;
    sound.fileType = fileType;
    sound.fileName = fileName;
    return Settings() && Settings()->SaveSound(sound);
  }
  bool LoadPos(vistel::ViewerPosLook& v) override {
    vistel::PosOverlaySettings o;
    if (!Settings() || !Settings()->LoadPOS(o)) return false;
    v.enable = o.enable;
    v.fontName = o.fontName;
    v.fontSize = o.fontSize;
    v.autoFontSize = o.autoFontSize;
    v.bold = o.bold;
    v.edge = o.edge;
    v.fontColor = o.fontColor;
    v.backColor = o.backColor;
    v.backOpacity = o.transparency;
    return true;
  }
  bool LoadNotices(vistel::ViewerNotices& v) override {
    vistel::NotificationSettings n;
    if (!Settings() || !Settings()->LoadNotification(n)) return false;
    v.showRecordingStatus = n.showRecordingStatus;
    v.showCameraEvent = n.showCameraEvent;
    v.showCountingResult = n.showCountingResult;
    return true;
  }
  bool LoadSound(int& enabled, int& fileType, std::string& fileName) override {
    vistel::SoundSettings sound;
    if (!Settings() || !Settings()->LoadSound(sound)) return false;
    enabled = sound.enabled;
    fileType = sound.fileType;
    fileName = sound.fileName;
    return true;
  }
  bool LoadJoystick(std::string& guid, std::vector<std::pair<int, int>>& buttons) override {
    vistel::JoystickGuid g;
    if (!Settings() || !Settings()->LoadJoystick(g, buttons)) return false;
    guid = vistel::InstanceGuidText(g);
    return true;
  }
  bool SaveJoystick(const std::string& guid, const std::vector<std::pair<int, int>>& buttons) override {
    vistel::JoystickGuid g;
    return Settings() && vistel::ParseInstanceGuid(guid, g) && Settings()->SaveJoystick(g, buttons);
  }
  // The server list and tree items go into the file with the view managers.
  bool SaveArrangement(const std::vector<std::string>&, int) override { return SaveServerList(); }
  bool SaveServerList() override {
    Lists l(*this);
    if (!l.Complete()) return false;
    std::vector<vistel::CRemoteServer*> servers;
    std::vector<vistel::TreeItemInfo*> records;
    l.servers->GetServers(servers);
    l.items->GetAllItems(records);
    int next = 0;
    for (const vistel::CRemoteServer* r : servers) next = std::max(next, r->m_nServerId + 1);
    const bool ok = l.settings->SaveRemoteServers(next, servers, records, l.views);
    for (vistel::CRemoteServer* r : servers) delete r;
    for (vistel::TreeItemInfo* r : records) delete r;
    return ok;
  }
  // The file's servers replace the page's; each item keeps the id of its
  // pane record, so the page's tree and the panes name the same camera.
  bool LoadServerList() override {
    Lists l(*this);
    if (!l.Complete()) return false;
    std::vector<vistel::CRemoteServer*> servers;
    std::vector<vistel::TreeItemInfo*> records;
    int next = 0, container = 0;
    if (!l.settings->LoadRemoteServers(next, container, servers, records, l.views)) return false;
    for (vistel::TreeItemInfo* t : records) {
      vistel::GridInfo g;
      if (!l.views[0]->GetVirtualCamera(t->nDisplay1, &g)) continue;
      t->nItemId = g.ContainerID;
      // The viewer numbers an item's stream as its view record's duplicate
      // index (1 the camera's first view), which the file stores.
      if (g.DuplicateViewIndex >= 1) t->nStream = g.DuplicateViewIndex;
    }
    if (!servers.empty()) {
      l.servers->SetServers(servers);
      l.items->SetAllItems(records);
    }
    for (vistel::CRemoteServer* r : servers) delete r;
    for (vistel::TreeItemInfo* r : records) delete r;
    return true;
  }
  bool SaveMonitorDisplay() override {
    const std::vector<vistel::CViewMgr*> views = ViewMgrs();
    return Settings() && !views.empty() && Settings()->SaveMonitorDisplay(views);
  }
  bool LoadMonitorDisplay(int& layout) override {
    const std::vector<vistel::CViewMgr*> views = ViewMgrs();
    if (!Settings() || views.empty() || !Settings()->LoadMonitorDisplay(views)) return false;
    layout = views[0]->GetLayoutIndex();
    return true;
  }

 private:
  // What the server list is read into and written from.
  struct Lists {
    explicit Lists(const CInstanceSettingsStore& store)
        : settings(store.Settings()),
          servers(store.Entry(vistel::g_InstanceServerMgrs)),
          items(store.Entry(vistel::g_InstanceTreeItemMgrs)),
          views(store.ViewMgrs()) {}
    bool Complete() const { return settings != nullptr && servers != nullptr && items != nullptr && !views.empty(); }
    vistel::CLiveViewerSettings* settings;
    vistel::CRemoteServerMgr* servers;
    vistel::CTreeItemMgr* items;
    std::vector<vistel::CViewMgr*> views;
  };
  template <typename T>
  T* Entry(const std::vector<T*>& table) const {
    return m_instance >= 0 && static_cast<size_t>(m_instance) < table.size() ? table[static_cast<size_t>(m_instance)]
                                                                             : nullptr;
  }
  vistel::CLiveViewerSettings* Settings() const { return Entry(vistel::g_InstanceSettings); }
  std::vector<vistel::CViewMgr*> ViewMgrs() const {
    std::vector<vistel::CViewMgr*> views;
    if (vistel::CLiveView* engine = Entry(vistel::g_InstanceEngines))
      for (int i = 0; i < engine->GetViewCount(); ++i) views.push_back(engine->GetViewMgr(i));
    return views;
  }
  int m_instance;
};

}  // namespace

int main(int argc, char** argv) {
  clientkit::ScriptHostSpec spec;
  spec.program = "vistel-host";
  spec.defaultProgId = "Vistel.VistelCtrl.1";
  spec.members = &vistel::VistelMembers();
  spec.leavePageDispid = 54;
  spec.create = [](const std::string& progId, std::string&) { return vistel::CreateControlByProgId(progId); };
  spec.beforeCreate = [] {
    vistel::SetViewerSettingsFactory([](int instance) { return new CInstanceSettingsStore(instance); });
  };
  return clientkit::RunScriptHost(spec, argc, argv);
}
