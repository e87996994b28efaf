/*
 * Keeps a control's settings in one XML document, held in memory and written to a file under the
 * user's data folder. A save replaces one whole section through SaveSection and rewrites the file;
 * a load walks the same element names in memory without touching the disk. Writer and Reader wrap
 * the document's single cursor and collect failures in ok, so a method can run through many fields
 * and test once at the end. Because the cursor is shared, saves and loads take the lock and start
 * from the root. The element names are the file format, so each save and load pair must agree on
 * them.
 */
#include "Vistel/control/LiveViewerSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "Vistel/control/ControlText.h"
#include "Vistel/live/LayoutTypes.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/SecretStore.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvConfig.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// Zoom ratios for records that hold a ZoomIndex in place of a ZoomRatio, each step about 1.1 times
// the one before: index 4 is 1.46, index 22 is 8.14.
constexpr float kZoomSteps[23] = {1.0f,  1.1f,  1.21f, 1.33f, 1.46f, 1.61f, 1.77f, 1.95f, 2.14f, 2.36f, 2.59f, 2.85f,
                                  3.14f, 3.45f, 3.8f,  4.18f, 4.59f, 5.05f, 5.56f, 6.12f, 6.73f, 7.4f,  8.14f};

// Builds an element name: "Camera%04d" with 3 gives Camera0003, and "Grid%04d_%04d" with 1 and 2
// gives Grid0001_0002. A negative b means the format takes one number only.
std::string Numbered(const char* format, int a, int b = -1) {
  char name[48];
  if (b < 0) std::snprintf(name, sizeof name, format, a);
  else std::snprintf(name, sizeof name, format, a, b);
  return name;
}

// The stored 32-bit pattern of a number text: empty is 0; otherwise digits
// only (a leading '-' for hand-written files), within 32 bits.
bool ParseNumber(const std::string& text, DWORD& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone '-' is refused. The limit of 10 digits covers 4294967295 and keeps v far from
  // overflowing its 64 bits.
  if (i == text.size() || text.size() - i > 10) return false;
  unsigned long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (text[0] == '-') {
    // -2147483648 is the lowest value accepted. The subtraction from 0u wraps as unsigned
    // arithmetic does, so "-1" becomes 4294967295, the same pattern Writer::Int passes on for -1.
    if (v > 0x80000000ull) return false;
    value = static_cast<DWORD>(0u - static_cast<DWORD>(v));
    return true;
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(v);
  return true;
}

bool ProfilesSupported(const CRemoteServer& s) {
  return (s.m_ServerInfo.IsHalvane() && s.m_ServerInfo.CompareVersion(">=", 3, 2, 0, 0)) ||
         (s.m_ServerInfo.IsSentrio() && s.m_ServerInfo.CompareVersion(">=", 2, 4, 0, 0));
}

// Copies the bit pattern with memcpy, which avoids the undefined behaviour of a pointer cast.
// BitsFloat is the exact reverse, so a stored zoom ratio comes back unrounded: 1.0f becomes
// 1065353216 and 1.0f again.
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

// Appends elements below the cursor; remembers the first failure.
class CLiveViewerSettings::Writer {
 public:
  explicit Writer(ck::CXmlUtil& xml) : m_xml(xml) {}
  // Once false it is never set back to true, so one test after the last write covers them all.
  // Writes after a failure still run; SaveSection then skips the file.
  bool ok = true;
  void Num(const char* name, DWORD v) { Step(m_xml.SetDWORDValue(name, v)); }
  void Int(const char* name, int v) { Num(name, static_cast<DWORD>(v)); }
  void Flag(const char* name, int v) { Num(name, v ? 1u : 0u); }
  void Text(const char* name, const std::string& v) { Step(m_xml.SetStringValue(name, v)); }
  void Float(const char* name, float v) { Step(m_xml.SetFloatValue(name, v)); }
  // CreateChild also moves the cursor into the new element, so each Open needs a Close before a
  // sibling is written.
  void Open(const std::string& name) { Step(m_xml.CreateChild(name.c_str())); }
  void Close() { Step(m_xml.GoToParent()); }

 private:
  void Step(LONG err) {
    if (err != ck::XMLUTIL_OK) ok = false;
  }
  ck::CXmlUtil& m_xml;
};

// Reads elements below the cursor; after the first failure reads nothing.
class CLiveViewerSettings::Reader {
 public:
  explicit Reader(ck::CXmlUtil& xml) : m_xml(xml) {}
  bool ok = true;
  bool Num(const char* name, DWORD& v) {
    std::string text;
    if (!ok || m_xml.QueryStringValue(name, text) != ck::XMLUTIL_OK) return ok = false;
    // Parsed into a local, so a bad number leaves the caller's default in v.
    DWORD parsed = 0;
    if (!ParseNumber(text, parsed)) return ok = false;
    v = parsed;
    return true;
  }
  bool Int(const char* name, int& v) {
    DWORD d = 0;
    if (!Num(name, d)) return false;
    // Brings back the sign: 4294967295 in the file reads as -1.
    v = static_cast<int>(d);
    return true;
  }
  bool Color(const char* name, DWORD& v) { return Num(name, v); }
  bool Text(const char* name, std::string& v) {
    if (!ok || m_xml.QueryStringValue(name, v) != ck::XMLUTIL_OK) return ok = false;
    return true;
  }
  bool Float(const char* name, float& v) {
    std::string text;
    if (!Text(name, text)) return false;
    char* end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    // The whole text must be a number: "2" passes, while "2x" and an empty text fail.
    if (text.empty() || end == text.c_str() || *end != '\0') return ok = false;
    v = f;
    return true;
  }
  // Whether an element of that name exists (no failure when not).
  bool Has(const char* name) {
    std::string text;
    return ok && m_xml.QueryStringValue(name, text) == ck::XMLUTIL_OK;
  }
  bool HasChild(const std::string& name) {
    // Opens the child only to test for it and steps back, so the cursor ends where it started;
    // unlike in Open, absence leaves ok alone.
    if (!ok || m_xml.OpenChild(name.c_str()) != ck::XMLUTIL_OK) return false;
    m_xml.GoToParent();
    return true;
  }
  bool Open(const std::string& name) {
    if (!ok || m_xml.OpenChild(name.c_str()) != ck::XMLUTIL_OK) return ok = false;
    return true;
  }
  void Close() {
    // After a failure the cursor stays where it is, which does not matter because the next load or
    // save goes to the root first.
    if (ok && m_xml.GoToParent() != ck::XMLUTIL_OK) ok = false;
  }

 private:
  ck::CXmlUtil& m_xml;
};

std::string CLiveViewerSettings::BuildSettingsPath(const std::string& host, int port) {
  const std::string company = ck::QvConfig().GetDeveloperName();
  const std::string base = ck::XdgDataHome() + "/" + company + "/";
  // Host "cam1" with port 80 gives a file in the folder Vistel/cam1_80. The host becomes part of a
  // path, so one that IsSafeHostComponent refuses goes to the common LiveViewer file, whose name
  // carries neither host nor port.
  if (IsSafeHostComponent(host)) return base + "Vistel/" + host + "_" + std::to_string(port) + "/VistelSettings.xml";
  return base + "LiveViewer/LiveViewerSettings_" + company + ".xml";
}

CLiveViewerSettings::CLiveViewerSettings(const std::string& version, const std::string& host, int port)
    : m_path(BuildSettingsPath(host, port)) {
  // The part before the last '/' is the folder, made with access for the user alone; it has to
  // exist before a save can create the file.
  ck::MakeFolders(m_path.substr(0, m_path.rfind('/')), 0700);
  if (m_xml.Load(m_path.c_str()) != ck::XMLUTIL_OK) {
    // A file that did not load leaves no document: this makes the root.
    m_xml.CreateChild("LiveViewerSettings");
    // The version goes only into a new document, and nothing is on disk until the first save.
    m_xml.SetStringValue("LiveViewVersion", version);
    m_bNewDocument = true;
  }
}

CLiveViewerSettings::~CLiveViewerSettings() = default;

bool CLiveViewerSettings::WriteFile() {
  // Writes beside the real file and renames over it. On POSIX a rename within a folder replaces
  // the target in one step, so a failed save leaves the previous file as it was. The caller must
  // hold the lock, since all saves of this object share the one .tmp name.
  const std::string tmp = m_path + ".tmp";
  if (m_xml.Save(tmp.c_str()) != ck::XMLUTIL_OK) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), m_path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Replaces a section as a whole: the old element is removed, a new one is opened, and fill writes
// its content with the cursor inside it. fill need not close the section, since the next user
// starts from the root. The file is written only when the steps before it worked.
template <typename Fill>
bool CLiveViewerSettings::SaveSection(const char* name, Fill fill) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  m_xml.DeleteChild(name);  // none there is no failure
  Writer w(m_xml);
  w.Open(name);
  if (!w.ok) return false;
  fill(w);
  return w.ok && WriteFile();
}

bool CLiveViewerSettings::SaveGeneral(int enableAudio, int syncVideo) {
  return SaveSection("General", [&](Writer& w) {
    w.Open("AudioPreview");
    w.Flag("EnableAudio", enableAudio);
    w.Close();
    w.Open("Miscellaneous");
    w.Flag("SyncVideo", syncVideo);
    w.Close();
  });
}

bool CLiveViewerSettings::LoadGeneral(int& enableAudio, int& syncVideo) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  // No check is needed between the calls: after the first failure Reader does nothing more, and
  // the result is r.ok. Values read before the failure have already reached the caller's
  // variables.
  Reader r(m_xml);
  r.Open("General");
  r.Open("AudioPreview");
  r.Int("EnableAudio", enableAudio);
  r.Close();
  r.Open("Miscellaneous");
  r.Int("SyncVideo", syncVideo);
  return r.ok;
}

namespace {

// Shared by the OSD and POS sections. It writes two sibling elements at the cursor and leaves the
// cursor where it was, as ReadForeground does.
template <typename W>
void WriteForeground(W& w, const OverlayLook& f) {
  w.Open("Foreground");
  w.Text("FontName", f.fontName);
  w.Int("FontSize", f.fontSize);
  w.Flag("AutoFontSize", f.autoFontSize);
  w.Num("FontColor", f.fontColor);
  w.Flag("FontBold", f.bold);
  w.Flag("FontEdge", f.edge);
  w.Close();
  w.Open("Background");
  w.Num("Color", f.backColor);
  w.Int("Transparency", f.transparency);
  w.Close();
}

template <typename R>
void ReadForeground(R& r, OverlayLook& f) {
  r.Open("Foreground");
  r.Text("FontName", f.fontName);
  r.Int("FontSize", f.fontSize);
  r.Int("AutoFontSize", f.autoFontSize);
  r.Color("FontColor", f.fontColor);
  r.Int("FontBold", f.bold);
  r.Int("FontEdge", f.edge);
  r.Close();
  r.Open("Background");
  r.Color("Color", f.backColor);
  r.Int("Transparency", f.transparency);
  r.Close();
}

}  // namespace

bool CLiveViewerSettings::SaveOSD(const OsdSettings& osd) {
  return SaveSection("OSD", [&](Writer& w) {
    w.Flag("EnableOSD", osd.enable);
    WriteForeground(w, osd);
    w.Open("Info");
    w.Flag("ShowCameraName", osd.showCameraName);
    w.Flag("ShowDate", osd.showDate);
    w.Int("DateFormat", osd.dateFormat);
    w.Flag("ShowTime", osd.showTime);
    w.Int("TimeFormat", osd.timeFormat);
    w.Flag("ShowBitrate", osd.showBitrate);
    w.Close();
  });
}

bool CLiveViewerSettings::LoadOSD(OsdSettings& osd) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("OSD");
  r.Int("EnableOSD", osd.enable);
  ReadForeground(r, osd);
  r.Open("Info");
  r.Int("ShowCameraName", osd.showCameraName);
  r.Int("ShowDate", osd.showDate);
  r.Int("DateFormat", osd.dateFormat);
  r.Int("ShowTime", osd.showTime);
  r.Int("TimeFormat", osd.timeFormat);
  r.Int("ShowBitrate", osd.showBitrate);
  return r.ok;
}

bool CLiveViewerSettings::SavePOS(const PosOverlaySettings& pos) {
  return SaveSection("POS", [&](Writer& w) {
    w.Flag("EnablePosOverlay", pos.enable);
    WriteForeground(w, pos);
  });
}

bool CLiveViewerSettings::LoadPOS(PosOverlaySettings& pos) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("POS");
  r.Int("EnablePosOverlay", pos.enable);
  ReadForeground(r, pos);
  return r.ok;
}

bool CLiveViewerSettings::SaveNotification(const NotificationSettings& n) {
  return SaveSection("Notification", [&](Writer& w) {
    w.Open("StatusDisplay");
    w.Flag("ShowRecordingStatus", n.showRecordingStatus);
    w.Flag("ShowCameraEvent", n.showCameraEvent);
    w.Flag("ShowCountingResult", n.showCountingResult);
    w.Close();
    w.Open("Miscellaneous");
    // LoadNotification reads this exact spelling, so the two strings can only change together, and
    // a change would make existing files fail to load.
    w.Flag("PupupSystemEvent", n.popupSystemEvent);
    w.Flag("PopupEMapEvent", n.popupEMapEvent);
    w.Close();
  });
}

bool CLiveViewerSettings::LoadNotification(NotificationSettings& n) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("Notification");
  r.Open("StatusDisplay");
  r.Int("ShowRecordingStatus", n.showRecordingStatus);
  r.Int("ShowCameraEvent", n.showCameraEvent);
  r.Int("ShowCountingResult", n.showCountingResult);
  r.Close();
  r.Open("Miscellaneous");
  r.Int("PupupSystemEvent", n.popupSystemEvent);
  // A file without PopupEMapEvent counts as on. The test of r.ok comes first because Has also
  // returns false after a failure, which must not be taken for a missing element.
  if (r.ok) {
    if (r.Has("PopupEMapEvent")) r.Int("PopupEMapEvent", n.popupEMapEvent);
    else n.popupEMapEvent = 1;
  }
  return r.ok;
}

bool CLiveViewerSettings::SaveSound(const SoundSettings& s) {
  return SaveSection("Sound", [&](Writer& w) {
    w.Flag("SoundEventEnabled", s.enabled);
    w.Int("SoundFileType", s.fileType);
    w.Text("SoundFileName", s.fileName);
  });
}

bool CLiveViewerSettings::LoadSound(SoundSettings& s) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("Sound");
  r.Int("SoundEventEnabled", s.enabled);
  r.Int("SoundFileType", s.fileType);
  r.Text("SoundFileName", s.fileName);
  return r.ok;
}

bool CLiveViewerSettings::SaveMonitorDisplay(const std::vector<CViewMgr*>& viewMgrs) {
  // LoadMonitorDisplay opens the section by the same string; keep the two equal.
  return SaveSection("MonitorDiaplay", [&](Writer& w) {
    w.Int("MonitorCount", static_cast<int>(viewMgrs.size()));
    for (size_t m = 0; m < viewMgrs.size(); ++m) {
      const AutoScanSettings s = viewMgrs[m]->GetAutoScanSettings();
      w.Open(Numbered("Monitor%04d", static_cast<int>(m)));
      w.Open("Layout");
      w.Int("ActiveViewType", s.ActiveViewType);
      w.Int("NxNType", s.NxNType);
      w.Close();
      w.Open("AutoScan");
      // The view manager uses 2 for on and 1 for off, the file 1 and 0; LoadMonitorDisplay maps
      // them back.
      w.Flag("EnableAutoScan", s.EnableAutoScan == 2);
      w.Int("AutoScanInterval", s.AutoScanInterval);
      w.Int("ActiveGroupID", s.ActiveGroupID);
      auto channel = [&](const char* name, const AutoScanChannel& c) {
        w.Open(name);
        w.Text("ServerAddress", c.ServerAddress);
        w.Int("ServerPort", c.Port);
        w.Int("DeviceID", c.DeviceID);
        w.Int("DuplicateViewIndex", c.DuplicateViewIndex);
        w.Close();
      };
      w.Int("PrimaryGroupContainerID", s.PrimaryGroupContainerID);
      channel("PrimaryChannel", s.Primary);
      w.Int("SecondaryGroupContainerID", s.SecondaryGroupContainerID);
      channel("SecondaryChannel", s.Secondary);
      w.Close();
      w.Close();
    }
  });
}

bool CLiveViewerSettings::LoadMonitorDisplay(const std::vector<CViewMgr*>& viewMgrs) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("MonitorDiaplay");
  int count = -1;
  // An arrangement is restored only onto the same number of view managers; with two in the file
  // and one here, nothing is applied.
  if (!r.Int("MonitorCount", count) || count != static_cast<int>(viewMgrs.size())) return false;
  for (size_t m = 0; m < viewMgrs.size() && r.ok; ++m) {
    CViewMgr* v = viewMgrs[m];
    r.Open(Numbered("Monitor%04d", static_cast<int>(m)));
    int type = 0, nxn = 0, scan = 0, interval = 0, group = 0;
    r.Open("Layout");
    if (r.Int("ActiveViewType", type)) v->SetActiveViewType(type);
    if (r.Int("NxNType", nxn)) v->SetNxNType(nxn);
    r.Close();
    r.Open("AutoScan");
    if (r.Int("EnableAutoScan", scan)) v->SetEnableAutoScan(scan ? 2 : 1);
    if (r.Int("AutoScanInterval", interval)) v->SetAutoScanInterval(interval);
    if (r.Int("ActiveGroupID", group)) v->SetActiveGroupID(group);
    auto channel = [&](const char* name, QvString& address, int& port, int& device, int& duplicate) {
      r.Open(name);
      std::string a;
      r.Text("ServerAddress", a);
      address = a.c_str();
      r.Int("ServerPort", port);
      r.Int("DeviceID", device);
      r.Int("DuplicateViewIndex", duplicate);
      r.Close();
    };
    for (int secondary = 0; secondary < 2 && r.ok; ++secondary) {
      const char* idName = secondary ? "SecondaryGroupContainerID" : "PrimaryGroupContainerID";
      const char* oldName = secondary ? "SecondaryChannelGroupIndex" : "PrimaryChannelGroupIndex";
      int id = -1;
      // A file may hold the id under the older element name instead; when neither is there, this
      // read fails and ends the load.
      r.Int(r.Has(idName) ? idName : oldName, id);
      if (!r.ok) break;
      if (secondary) v->SetSecondaryGroupContainerID(id);
      else v->SetPrimaryGroupContainerID(id);
      // With -1 the channel element is left unread, and the manager's address and ids for it stay
      // as they are.
      if (id == -1) continue;
      QvString address;
      int port = 0, device = 0, duplicate = 0;
      channel(secondary ? "SecondaryChannel" : "PrimaryChannel", address, port, device, duplicate);
      if (!r.ok) break;
      if (secondary) {
        v->SetSecondaryServerAddress(address, port);
        v->SetSecondaryDeviceID(device);
        v->SetSecondaryDuplicateViewIndex(duplicate);
      } else {
        v->SetServerAddress(address, port);
        v->SetPrimaryDeviceID(device);
        v->SetPrimaryDuplicateViewIndex(duplicate);
      }
    }
    r.Close();
    r.Close();
  }
  return r.ok;
}

bool CLiveViewerSettings::SaveRemoteServers(int nextServerId, const std::vector<CRemoteServer*>& servers,
                                            const std::vector<TreeItemInfo*>& items,
                                            const std::vector<CViewMgr*>& viewMgrs) {
  // The nesting is section, server, RemoteCamera, camera, VirtualCamera, view. Each count is
  // written before its elements because the loader takes its loop bounds from it.
  return SaveSection("RemoteServer", [&](Writer& w) {
    w.Int("NextServerID", nextServerId);
    w.Int("ServerCount", static_cast<int>(servers.size()));
    for (size_t si = 0; si < servers.size() && w.ok; ++si) {
      const CRemoteServer& s = *servers[si];
      w.Open(Numbered("Server%04d", static_cast<int>(si)));
      w.Int("ServerID", s.m_nServerId);
      w.Text("ServerName", s.m_strName);
      w.Text("Address", s.m_strAddress);
      w.Int("Port", s.m_nPort);
      w.Text("UserName", s.m_strUserName);
      std::string stored;
      // Never in clear: a password that cannot be protected fails the save.
      if (!s.m_strPassword.empty() && !ck::ProtectSecret(s.m_strPassword, stored)) w.ok = false;
      // A failed ProtectSecret has already set ok to false, so the loops stop and SaveSection
      // returns before the file is written.
      w.Text("Password", stored);
      w.Flag("SavePassword", s.m_bSavePassword);
      w.Flag("AutoLogin", s.m_bAutoLogin);
      w.Open("RemoteCamera");
      w.Int("CameraCount", static_cast<int>(s.m_Cameras.size()));
      const bool profiles = ProfilesSupported(s);
      for (size_t ci = 0; ci < s.m_Cameras.size() && w.ok; ++ci) {
        const CRemoteCamera& c = *s.m_Cameras[ci];
        w.Open(Numbered("Camera%04d", static_cast<int>(ci)));
        w.Int("DeviceID", c.m_nCameraId);
        // States 1 and 2 are both stored as 1 and come back as state 1. Without automatic login
        // the camera is stored as not connected, and below its views as not shown and in no pane.
        w.Flag("IsConnected", (c.m_nState == 1 || c.m_nState == 2) && s.m_bAutoLogin);
        w.Text("ActiveProfile", profiles ? c.m_strActiveProfile : std::string());
        w.Flag("AutoProfile", profiles ? c.m_bAutoProfile : 0);
        IMVViewPosition p;
        c.GetIMVPosition(p);
        w.Open("ImmerVision");
        w.Flag("IsInitialized", p.nHeader0);
        w.Int("ViewType", p.nHeader1);
        for (int view = 0; view < 4; ++view) {
          w.Float(Numbered("PositionPanView%d", view).c_str(), p.fPan[view]);
          w.Float(Numbered("PositionTiltView%d", view).c_str(), p.fTilt[view]);
          w.Float(Numbered("PositionZoomView%d", view).c_str(), p.fZoom[view]);
        }
        w.Close();
        std::vector<const TreeItemInfo*> views;
        for (const TreeItemInfo* t : items)
          if (t->nServerId == s.m_nServerId && t->nCameraId == c.m_nCameraId) views.push_back(t);
        w.Open("VirtualCamera");
        w.Int("CameraCount", static_cast<int>(views.size()));
        for (size_t vi = 0; vi < views.size() && w.ok; ++vi) {
          const TreeItemInfo& t = *views[vi];
          // The record comes from the first view manager; without one, the defaults of GridInfo
          // are written.
          GridInfo g;
          if (!viewMgrs.empty()) viewMgrs[0]->GetVirtualCamera(t.nDisplay1, &g);
          const bool shown = t.nDisplay2 != 0;
          w.Open(Numbered("Camera%04d", static_cast<int>(vi)));
          w.Int("ContainerID", g.ContainerID);
          w.Flag("ShowVideo", shown && s.m_bAutoLogin);
          w.Int("TreeRunOnMonitor", t.nDisplay3);
          w.Open("GridPosition");
          w.Int("ViewMgrCount", static_cast<int>(viewMgrs.size()));
          for (size_t m = 0; m < viewMgrs.size(); ++m) {
            // All layouts are written, also those without the view, because the loader fails on a
            // missing Grid element. Grid0001_0002 holding 5 puts the view in pane 5 of layout 2 on
            // the second view manager; -1 is no pane.
            for (int l = 0; l < kLayoutCount; ++l) {
              int pane = -1;
              if (s.m_bAutoLogin && shown) {
                // The pane objects are read under the manager's pane lock, and the search ends at
                // the first pane that shows this record.
                viewMgrs[m]->LockPanes();
                for (int p2 = 0; p2 < PaneCountOfIndex(l) && pane < 0; ++p2) {
                  const GridInfo* o = viewMgrs[m]->GetPaneObject(l, p2);
                  if (o != nullptr && o->ListIndex == t.nDisplay1) pane = p2;
                }
                viewMgrs[m]->UnlockPanes();
              }
              w.Int(Numbered("Grid%04d_%04d", static_cast<int>(m), l).c_str(), pane);
            }
          }
          w.Close();
          w.Open("TopLeftPoint");
          w.Int("X", g.ZoomX);
          w.Int("Y", g.ZoomY);
          w.Close();
          w.Int("DuplicateViewIndex", g.DuplicateViewIndex);
          w.Num("ZoomRatio", FloatBits(g.ZoomRatio));
          w.Flag("DigitalPTZLock", g.DigitalPTZLock);
          w.Flag("ShowDPTZOSD", g.ShowDPTZOSD);
          w.Close();
        }
        w.Close();
        w.Close();
      }
      w.Close();
      w.Close();
    }
  });
}

bool CLiveViewerSettings::LoadRemoteServers(int& nextServerId, int& nextContainerId,
                                            std::vector<CRemoteServer*>& servers, std::vector<TreeItemInfo*>& items,
                                            const std::vector<CViewMgr*>& viewMgrs) {
  // The output lists must start empty, since results are appended to them, and at least one view
  // manager is needed to own the loaded records.
  if (viewMgrs.empty() || !servers.empty() || !items.empty()) return false;
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  // Built aside and handed over only when the whole section read.
  std::vector<std::unique_ptr<CRemoteServer>> newServers;
  std::vector<std::unique_ptr<TreeItemInfo>> newItems;
  std::vector<std::unique_ptr<GridInfo>> work;
  // A pane assignment noted while reading. It names the record by index, not by pointer, because
  // each view manager gets its own set of records.
  struct Placement {
    int viewMgr, layout, pane, record;
  };
  std::vector<Placement> placements;
  int nextId = 0, containerId = nextContainerId;

  Reader r(m_xml);
  r.Open("RemoteServer");
  DWORD serverCount = 0;
  r.Int("NextServerID", nextId);
  r.Num("ServerCount", serverCount);
  // The count only bounds the loop; a count beyond the stored servers fails at the first missing
  // element, and with it the whole load.
  for (DWORD si = 0; si < serverCount && r.ok; ++si) {
    auto server = std::make_unique<CRemoteServer>();
    r.Open(Numbered("Server%04d", static_cast<int>(si)));
    std::string name, address, user, password;
    int savePassword = 0, autoLogin = 0;
    DWORD cameraCount = 0;
    r.Int("ServerID", server->m_nServerId);
    r.Text("ServerName", name);
    r.Text("Address", address);
    r.Int("Port", server->m_nPort);
    r.Text("UserName", user);
    r.Text("Password", password);
    r.Int("SavePassword", savePassword);
    r.Int("AutoLogin", autoLogin);
    r.Open("RemoteCamera");
    r.Num("CameraCount", cameraCount);
    if (!r.ok) break;
    server->m_strName = name.c_str();
    server->m_strAddress = address.c_str();
    // The URL is not in the file; it is rebuilt from the address.
    server->m_strUrl = ("qvsp://" + address + "/").c_str();
    server->m_strUserName = user.c_str();
    std::string plain;
    if (!ck::UnprotectSecret(password, plain)) plain = password;  // not ours to open: as it stands
    server->m_strPassword = plain.c_str();
    server->m_bSavePassword = savePassword;
    server->m_bAutoLogin = autoLogin;
    for (DWORD ci = 0; ci < cameraCount && r.ok; ++ci) {
      r.Open(Numbered("Camera%04d", static_cast<int>(ci)));
      int device = -1;
      if (!r.Int("DeviceID", device)) break;
      bool duplicate = false;
      for (const CRemoteCamera* c : server->m_Cameras) duplicate = duplicate || c->m_nCameraId == device;
      // A camera id already seen in this server is passed over with its views. Only the camera
      // element is open here, so one Close is enough.
      if (duplicate) {
        r.Close();
        continue;
      }
      auto cam = std::make_unique<CRemoteCamera>();
      cam->m_nCameraId = device;
      // The pointer stays valid when server moves into newServers, since only the unique_ptr moves
      // and not the object.
      cam->m_pServer = server.get();
      int connected = 0;
      r.Int("IsConnected", connected);
      cam->m_nState = connected == 1 ? 1 : 0;
      // Optional elements are asked for with Has first, because reading a missing one would fail
      // the whole load.
      if (r.Has("ActiveProfile")) r.Text("ActiveProfile", cam->m_strActiveProfile);
      int autoProfile = 0;
      if (r.Has("AutoProfile")) r.Int("AutoProfile", autoProfile);
      cam->m_bAutoProfile = autoProfile == 1 ? 1 : 0;
      if (r.HasChild("ImmerVision")) {
        IMVViewPosition p;
        r.Open("ImmerVision");
        r.Int("IsInitialized", p.nHeader0);
        r.Int("ViewType", p.nHeader1);
        for (int view = 0; view < 4; ++view) {
          r.Float(Numbered("PositionPanView%d", view).c_str(), p.fPan[view]);
          r.Float(Numbered("PositionTiltView%d", view).c_str(), p.fTilt[view]);
          r.Float(Numbered("PositionZoomView%d", view).c_str(), p.fZoom[view]);
        }
        r.Close();
        cam->SetIMVPosition(p);
      }
      DWORD viewCount = 0;
      r.Open("VirtualCamera");
      r.Num("CameraCount", viewCount);
      for (DWORD vi = 0; vi < viewCount && r.ok; ++vi) {
        r.Open(Numbered("Camera%04d", static_cast<int>(vi)));
        auto g = std::make_unique<GridInfo>();
        auto t = std::make_unique<TreeItemInfo>();
        g->CameraKey = device;
        g->ServerKey = server->m_nServerId;
        // The index counts records over all servers and equals the position in work and in each
        // manager's list. nDisplay1 repeats it, and SaveRemoteServers finds the view's panes by
        // it.
        g->ListIndex = static_cast<int>(work.size());
        int container = -1;
        if (r.Has("ContainerID")) r.Int("ContainerID", container);
        // Without an id the record takes the next one from the counter; an id at or above the
        // counter moves it on. With the counter at 2, an id of 5 makes it 6, and a following
        // record without an id gets 6.
        if (container == -1) {
          container = containerId++;
        } else if (container >= containerId) {
          containerId = container + 1;
        }
        g->ContainerID = container;
        int show = 0, monitor = -1;
        r.Int("ShowVideo", show);
        r.Int("TreeRunOnMonitor", monitor);
        r.Open("GridPosition");
        DWORD mgrCount = 0;
        r.Num("ViewMgrCount", mgrCount);
        // A file from three view managers read with two uses the first two; the remaining Grid
        // elements are skipped.
        const int usable = static_cast<int>(std::min<DWORD>(mgrCount, static_cast<DWORD>(viewMgrs.size())));
        for (int m = 0; m < usable && r.ok; ++m) {
          for (int l = 0; l < kLayoutCount && r.ok; ++l) {
            int pane = -1;
            if (!r.Int(Numbered("Grid%04d_%04d", m, l).c_str(), pane)) break;
            if (!autoLogin) pane = -1;
            if (pane != -1) placements.push_back({m, l, pane, g->ListIndex});
          }
        }
        r.Close();
        r.Open("TopLeftPoint");
        r.Int("X", g->ZoomX);
        r.Int("Y", g->ZoomY);
        r.Close();
        r.Int("DuplicateViewIndex", g->DuplicateViewIndex);
        if (r.Has("ZoomRatio")) {
          DWORD bits = 0;
          r.Num("ZoomRatio", bits);
          g->ZoomRatio = BitsFloat(bits);
        } else {
          // An index above 22 falls back to step 0, a ratio of 1.0.
          DWORD index = 0;
          r.Num("ZoomIndex", index);
          g->ZoomRatio = kZoomSteps[index > 22 ? 0 : index];
        }
        r.Int("DigitalPTZLock", g->DigitalPTZLock);
        r.Int("ShowDPTZOSD", g->ShowDPTZOSD);
        r.Close();
        if (!r.ok) break;
        t->nServerId = server->m_nServerId;
        t->nCameraId = device;
        t->nDisplay1 = g->ListIndex;
        t->nDisplay2 = show ? 1 : 0;
        if (show) t->nDisplay3 = monitor;
        t->nStream = g->DuplicateViewIndex + 1;
        work.push_back(std::move(g));
        newItems.push_back(std::move(t));
      }
      // Two elements are open here, VirtualCamera and the camera; the two Close calls after the
      // camera loop likewise leave RemoteCamera and the server.
      r.Close();
      r.Close();
      if (r.ok) server->m_Cameras.push_back(cam.release());
    }
    r.Close();
    r.Close();
    if (r.ok) newServers.push_back(std::move(server));
  }
  // Up to here neither the caller's lists nor the view managers were touched, and the unique_ptrs
  // free what was read.
  if (!r.ok) return false;

  // Every view manager gets the records (the first the loaded ones, the
  // others copies), then the panes their grid positions name.
  for (size_t m = 0; m < viewMgrs.size(); ++m) {
    // The records go in first because SetPaneObject is given pointers from this same list. A pane
    // number outside its layout is dropped without failing the load.
    std::vector<GridInfo*> list;
    for (auto& g : work) list.push_back(m == 0 ? g.get() : new GridInfo(*g));
    viewMgrs[m]->SetVirtualCameras(list);
    viewMgrs[m]->LockPanes();
    for (const Placement& p : placements)
      if (p.viewMgr == static_cast<int>(m) && p.pane >= 0 && p.pane < PaneCountOfIndex(p.layout))
        viewMgrs[m]->SetPaneObject(p.layout, p.pane, list[static_cast<size_t>(p.record)]);
    viewMgrs[m]->UnlockPanes();
  }
  // Released only now, as the copies for the other managers are made from these records.
  for (auto& g : work) g.release();  // the first view manager owns them now
  for (auto& s : newServers) servers.push_back(s.release());
  for (auto& t : newItems) items.push_back(t.release());
  nextServerId = nextId;
  nextContainerId = containerId;
  return true;
}

bool CLiveViewerSettings::SaveJoystick(const JoystickGuid& guid, const std::vector<std::pair<int, int>>& buttons) {
  return SaveSection("JoyStick", [&](Writer& w) {
    w.Text("GUID", InstanceGuidText(guid));
    w.Int("ButtonCount", static_cast<int>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i) {
      w.Open(Numbered("Button%04d", static_cast<int>(i)));
      w.Int("Function", buttons[i].first);
      w.Int("Parameter", buttons[i].second);
      w.Close();
    }
  });
}

bool CLiveViewerSettings::LoadJoystick(JoystickGuid& guid, std::vector<std::pair<int, int>>& buttons) {
  ck::CCritSecLock lock(m_lock);
  if (m_xml.GoToRoot() != ck::XMLUTIL_OK) return false;
  Reader r(m_xml);
  r.Open("JoyStick");
  std::string text;
  JoystickGuid parsed;
  if (!r.Text("GUID", text) || !ParseInstanceGuid(text, parsed)) return false;
  guid = parsed;
  DWORD count = 0;
  // buttons must be empty on entry. The list is read aside and swapped in only when each button
  // was read, so a failure leaves it empty.
  if (!r.Num("ButtonCount", count) || !buttons.empty()) return false;
  std::vector<std::pair<int, int>> read;
  for (DWORD i = 0; i < count && r.ok; ++i) {
    int function = 0, parameter = 0;
    r.Open(Numbered("Button%04d", static_cast<int>(i)));
    r.Int("Function", function);
    r.Int("Parameter", parameter);
    r.Close();
    if (r.ok) read.emplace_back(function, parameter);
  }
  if (!r.ok) return false;
  buttons.swap(read);
  return true;
}

}  // namespace vistel
