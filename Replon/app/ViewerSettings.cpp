#include "Replon/app/ViewerSettings.h"

#include <cstdio>

#include "base/XmlUtil.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"

namespace replon {

namespace ck = clientkit;

namespace {

const char kVersion[] = "2.8.0";
const char* const kSections[] = {"General", "Backup", "OSD", "RecordedDiagram", "POS"};

// The buffers the settings were read into.
constexpr DWORD kPathBuf = 260;
constexpr DWORD kFaceBuf = 32;
constexpr DWORD kTypeBuf = 16;
constexpr DWORD kNameBuf = 256;

// An element written "<Key/>" has no text at all; it reads as an empty
// value, as "<Key></Key>" does.
bool IsEmptyElement(CXmlUtil& xml, const char* name) {
  if (xml.OpenChild(name) != XMLUTIL_OK) return false;
  DWORD children = 0;
  xml.GetChildCount(children);
  xml.GoToParent();
  return children == 0;
}

void ReadText(CXmlUtil& xml, const char* name, std::string& value, DWORD size) {
  QvString text;
  if (xml.QueryStringValue(name, text) == XMLUTIL_OK) {
    if (text.size() < size) value = text;  // longer than the viewer's buffer: left as it was
  } else if (IsEmptyElement(xml, name)) {
    value.clear();
  }
}

template <typename T>
void ReadNumber(CXmlUtil& xml, const char* name, T& value) {
  DWORD v = 0;
  if (xml.QueryDWORDValue(name, v) == XMLUTIL_OK) {
    value = static_cast<T>(v);
  } else if (IsEmptyElement(xml, name)) {
    value = 0;
  }
}

void ReadBool(CXmlUtil& xml, const char* name, BOOL& value) { ReadNumber(xml, name, value); }
void ReadDword(CXmlUtil& xml, const char* name, DWORD& value) { ReadNumber(xml, name, value); }

std::string GridName(int i) {
  char name[16];
  snprintf(name, sizeof(name), "Grid%02d", i);
  return name;
}

// Registry readers: a missing value (or one of the wrong type or size)
// leaves the setting.
struct RegReader {
  std::string key;
  void Dword(const char* name, DWORD& v) const {
    ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, name, v);
  }
  void Bool(const char* name, BOOL& v) const {
    DWORD d = 0;
    if (ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, name, d)) v = static_cast<BOOL>(d);
  }
  void Int(const char* name, int& v) const { Bool(name, v); }
  void Text(const char* name, std::string& v, DWORD size) const {
    std::string t;
    if (ck::CFileRegistry::QueryString(ck::RegHive::LocalMachine, key, name, t) && t.size() < size) v = t;
  }
};

void ReadRegOverlay(const RegReader& r, OverlayStyle& s) {
  r.Text("OSDFontName", s.fontName, kFaceBuf);
  r.Dword("OSDFontSize", s.fontSize);
  r.Bool("OSDIsBold", s.bold);
  r.Bool("OSDIsEdge", s.edge);
  r.Dword("OSDFontColor", s.fontColor);
  r.Dword("OSDBackgroundColor", s.backgroundColor);
  r.Bool("OSDIsTranslucent", s.translucent);
  r.Dword("OSDBackgroundOpacity", s.backgroundOpacity);
}

void ReadXmlOverlay(CXmlUtil& xml, OverlayStyle& s) {
  ReadText(xml, "FontName", s.fontName, kFaceBuf);
  ReadDword(xml, "FontSize", s.fontSize);
  ReadBool(xml, "IsBold", s.bold);
  ReadBool(xml, "IsEdge", s.edge);
  ReadDword(xml, "FontColor", s.fontColor);
  ReadDword(xml, "BackgroundColor", s.backgroundColor);
  ReadBool(xml, "IsTranslucent", s.translucent);
  ReadDword(xml, "BackgroundOpacity", s.backgroundOpacity);
}

void FromDefault(OverlayStyle& s, const ck::OsdDefaultFormat* d) {
  if (d == nullptr) return;
  s.fontName = d->szFaceName;
  s.fontSize = static_cast<DWORD>(d->nPointSize);
  s.bold = d->bBold;
  s.edge = d->bEdge;
  s.fontColor = static_cast<DWORD>(d->crFontColor);
  s.backgroundColor = static_cast<DWORD>(d->crBkColor);
  // The default records carry no translucency of their own: a background
  // with any opacity is drawn.
  s.translucent = d->nBkOpacity != 0;
  s.backgroundOpacity = static_cast<DWORD>(d->nBkOpacity);
}

void ApplyOverlay(ck::CQvOsdFormat* format, const OverlayStyle& s, BOOL italic, BOOL autoSize) {
  if (format == nullptr) return;
  format->SetFont(s.fontName.c_str(), static_cast<int>(s.fontSize), s.bold, italic, s.edge, autoSize, nullptr);
  format->SetFontColor(s.fontColor);
  format->SetBackgroundColor(s.backgroundColor);
  format->SetBackgroundOpacity(static_cast<int>(s.backgroundOpacity));
}

BOOL DefaultItalic(int index) {
  const ck::OsdDefaultFormat* d = ck::CQvOsdFormat::GetDefaultOsdFormat(index);
  return d ? d->bItalic : FALSE;
}

}  // namespace

ViewerSettings ViewerSettings::Defaults(int mediaType) {
  ViewerSettings s;
  s.mediaType = mediaType;
  const ck::OsdDefaultFormat* cam = ck::CQvOsdFormat::GetDefaultOsdFormat(2);
  FromDefault(s.osd, cam);
  if (cam) {
    s.osd.showDate = cam->bShowDate;
    s.osd.showTime = cam->bShowTime;
    s.osd.showCameraNumber = cam->nSpare;
    s.osd.showCameraName = cam->bShowCamName;
    s.osd.autoFontSize = cam->bAutoSize;
  }
  FromDefault(s.pos, ck::CQvOsdFormat::GetDefaultOsdFormat(3));
  return s;
}

CViewerSettingsStore::CViewerSettingsStore(std::function<bool(std::string&)> currentAddress)
    : m_currentAddress(std::move(currentAddress)), m_values(ViewerSettings::Defaults(0)) {}

void CViewerSettingsStore::SetOsdFormats(ck::CQvOsdFormat* camera, ck::CQvOsdFormat* pos) {
  m_pCameraOsd = camera;
  m_pPosOsd = pos;
}

std::string CViewerSettingsStore::FolderName(const std::string& address) {
  std::string name = address;
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at)) name.replace(at, 2, "__");
  if (name.empty() || name == ".") name = "_";
  return name;
}

std::string CViewerSettingsStore::GetSettingsFilePath() const {
  char base[kPathBuf];
  if (!ck::GetAppDataFolder(base)) return std::string();
  std::string address;
  const bool have = m_currentAddress && m_currentAddress(address);
  const std::string folder = std::string(base) + "Replon/" + (have ? FolderName(address) : "Unknown") + "/";
  if (!ck::MakeFolders(folder, 0700)) return std::string();
  return folder + "ReplonSettings.xml";
}

void CViewerSettingsStore::LoadSettings() {
  CXmlUtil xml;
  const std::string path = GetSettingsFilePath();
  if (path.empty() || xml.Load(path.c_str()) != XMLUTIL_OK) {
    LoadSettingsFromRegistry();
    return;
  }
  LoadSettingsXml(xml);
}

void CViewerSettingsStore::LoadSettingsXml(CXmlUtil& xml) {
  ViewerSettings& v = m_values;
  if (xml.OpenChild("General") != XMLUTIL_OK) {
    LoadSettingsFromRegistry();
    return;
  }
  ReadDword(xml, "ShowDateType", v.showDateType);
  ReadDword(xml, "NextInterval", v.nextInterval);
  ReadDword(xml, "PrevInterval", v.prevInterval);
  ReadDword(xml, "CaptureType", v.captureType);
  ReadBool(xml, "OpenWhenPlay", v.openWhenPlay);
  ReadBool(xml, "AutoSkip", v.autoSkip);
  ReadText(xml, "ImageFormat", v.imageFormat, kTypeBuf);
  ReadText(xml, "CaptureDirectory", v.captureDirectory, kPathBuf);
  ReadText(xml, "LoginUserName", v.loginUserName, kNameBuf);
  ReadDword(xml, "VerticalSynchronize", v.verticalSync);
  xml.GoToParent();

  if (xml.OpenChild("Backup") == XMLUTIL_OK) {
    ReadText(xml, "Directory", v.backupDirectory, kPathBuf);
    ReadNumber(xml, "MediaType", v.mediaType);
    ReadBool(xml, "SystemLog", v.systemLog);
    ReadBool(xml, "EventLog", v.eventLog);
    ReadBool(xml, "CounterLog", v.counterLog);
    ReadBool(xml, "PosRecord", v.posRecord);
    xml.GoToParent();
  }
  if (xml.OpenChild("OSD") == XMLUTIL_OK) {
    ReadBool(xml, "Enabled", v.osd.enabled);
    ReadBool(xml, "ShowDate", v.osd.showDate);
    ReadDword(xml, "DateFormat", v.osd.dateFormat);
    ReadBool(xml, "ShowTime", v.osd.showTime);
    ReadDword(xml, "TimeFormat", v.osd.timeFormat);
    ReadBool(xml, "ShowCameraNumber", v.osd.showCameraNumber);
    ReadBool(xml, "ShowCameraName", v.osd.showCameraName);
    ReadXmlOverlay(xml, v.osd);
    ReadBool(xml, "AutoFontSize", v.osd.autoFontSize);
    xml.GoToParent();
    ApplyCameraOsd();
  }
  if (xml.OpenChild("RecordedDiagram") == XMLUTIL_OK) {
    for (int i = 0; i < kStoredDiagramEvents; ++i) {
      if (xml.OpenChild(GridName(i).c_str()) != XMLUTIL_OK) continue;
      ReadBool(xml, "ShowEvent", v.showEvent[i]);
      ReadDword(xml, "EventColor", v.eventColor[i]);
      xml.GoToParent();
    }
    xml.GoToParent();
  }
  if (xml.OpenChild("POS") == XMLUTIL_OK) {
    ReadBool(xml, "Enabled", v.pos.enabled);
    ReadXmlOverlay(xml, v.pos);
    xml.GoToParent();
    ApplyPosOsd();
  }
}

int CViewerSettingsStore::LoadSettingsFromRegistry() {
  ViewerSettings& v = m_values;
  const std::string base = std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName() + "\\Replon\\";
  RegReader g{base + "General"};
  const bool general = ck::CFileRegistry::KeyExists(ck::RegHive::LocalMachine, g.key);
  if (general) {
    g.Dword("ShowDateType", v.showDateType);
    g.Bool("OpenWhenPlay", v.openWhenPlay);
    g.Bool("AutoSkip", v.autoSkip);
    g.Dword("NextInterval", v.nextInterval);
    g.Dword("PrevInterval", v.prevInterval);
    g.Dword("CaptureType", v.captureType);
    g.Int("MediaType", v.mediaType);
    g.Bool("SystemLog", v.systemLog);
    g.Bool("EventLog", v.eventLog);
    g.Bool("CounterLog", v.counterLog);
    g.Bool("PosRecord", v.posRecord);
    g.Dword("VerticalSynchronize", v.verticalSync);
    g.Text("ImageFormat", v.imageFormat, kTypeBuf);
    g.Text("CaptureDirectory", v.captureDirectory, kPathBuf);
    g.Text("BackupDirectory", v.backupDirectory, kPathBuf);
    g.Text("LoginUserName", v.loginUserName, kNameBuf);
    g.Bool("OSDEnabled", v.osd.enabled);
    g.Bool("OSDShowDate", v.osd.showDate);
    g.Dword("OSDDateFormat", v.osd.dateFormat);
    g.Bool("OSDShowTime", v.osd.showTime);
    g.Dword("OSDTimeFormat", v.osd.timeFormat);
    g.Bool("OSDShowCameraNumber", v.osd.showCameraNumber);
    g.Bool("OSDShowCameraName", v.osd.showCameraName);
    ReadRegOverlay(g, v.osd);
    g.Bool("OSDAutoFontSize", v.osd.autoFontSize);
    ApplyCameraOsd();
    for (int i = 0; i < kStoredDiagramEvents; ++i) {
      char name[32];
      snprintf(name, sizeof(name), "GridShowEvent%02d", i);
      g.Bool(name, v.showEvent[i]);
      snprintf(name, sizeof(name), "GridEventColor%02d", i);
      g.Dword(name, v.eventColor[i]);
    }
  }
  RegReader p{base + "POS"};
  const bool pos = ck::CFileRegistry::KeyExists(ck::RegHive::LocalMachine, p.key);
  if (pos) {
    p.Bool("OSDEnabled", v.pos.enabled);
    ReadRegOverlay(p, v.pos);
    ApplyPosOsd();
  }
  return general && pos ? 1 : 0;
}

void CViewerSettingsStore::RemoveSection(CXmlUtil& xml, const char* name) {
  if (xml.OpenChild(name) != XMLUTIL_OK) return;
  xml.GoToParent();
  xml.DeleteChild(name);
}

void CViewerSettingsStore::SaveSettingsXml() {
  const ViewerSettings& v = m_values;
  const std::string path = GetSettingsFilePath();
  if (path.empty()) return;
  CXmlUtil xml;
  if (xml.Load(path.c_str()) == XMLUTIL_OK) {
    for (const char* s : kSections) RemoveSection(xml, s);
  } else {
    xml.CreateNewXML("Replon");
    xml.SetStringValue("Version", kVersion);
  }
  xml.CreateChild("General");
  xml.SetDWORDValue("ShowDateType", v.showDateType);
  xml.SetBOOLValue("OpenWhenPlay", v.openWhenPlay);
  xml.SetBOOLValue("AutoSkip", v.autoSkip);
  xml.SetDWORDValue("NextInterval", v.nextInterval);
  xml.SetDWORDValue("PrevInterval", v.prevInterval);
  xml.SetDWORDValue("CaptureType", v.captureType);
  xml.SetDWORDValue("VerticalSynchronize", v.verticalSync);
  xml.SetStringValue("ImageFormat", v.imageFormat.c_str());
  xml.SetStringValue("CaptureDirectory", v.captureDirectory.c_str());
  xml.SetStringValue("LoginUserName", v.loginUserName.c_str());
  xml.GoToParent();

  xml.CreateChild("Backup");
  xml.SetStringValue("Directory", v.backupDirectory.c_str());
  xml.SetIntValue("MediaType", v.mediaType);
  xml.SetBOOLValue("SystemLog", v.systemLog);
  xml.SetBOOLValue("EventLog", v.eventLog);
  xml.SetBOOLValue("CounterLog", v.counterLog);
  xml.SetBOOLValue("PosRecord", v.posRecord);
  xml.GoToParent();

  auto overlay = [&xml](const OverlayStyle& s) {
    xml.SetStringValue("FontName", s.fontName.c_str());
    xml.SetDWORDValue("FontSize", s.fontSize);
    xml.SetBOOLValue("IsBold", s.bold);
    xml.SetBOOLValue("IsEdge", s.edge);
    xml.SetDWORDValue("FontColor", s.fontColor);
    xml.SetDWORDValue("BackgroundColor", s.backgroundColor);
    xml.SetBOOLValue("IsTranslucent", s.translucent);
    xml.SetDWORDValue("BackgroundOpacity", s.backgroundOpacity);
  };
  xml.CreateChild("OSD");
  xml.SetBOOLValue("Enabled", v.osd.enabled);
  xml.SetBOOLValue("ShowDate", v.osd.showDate);
  xml.SetBOOLValue("DateFormat", static_cast<BOOL>(v.osd.dateFormat));
  xml.SetBOOLValue("ShowTime", v.osd.showTime);
  xml.SetBOOLValue("TimeFormat", static_cast<BOOL>(v.osd.timeFormat));
  xml.SetBOOLValue("ShowCameraNumber", v.osd.showCameraNumber);
  xml.SetBOOLValue("ShowCameraName", v.osd.showCameraName);
  overlay(v.osd);
  xml.SetBOOLValue("AutoFontSize", v.osd.autoFontSize);
  xml.GoToParent();

  xml.CreateChild("RecordedDiagram");
  for (int i = 0; i < kStoredDiagramEvents; ++i) {
    xml.CreateChild(GridName(i).c_str());
    xml.SetBOOLValue("ShowEvent", v.showEvent[i]);
    xml.SetDWORDValue("EventColor", v.eventColor[i]);
    xml.GoToParent();
  }
  xml.GoToParent();

  xml.CreateChild("POS");
  xml.SetBOOLValue("Enabled", v.pos.enabled);
  overlay(v.pos);
  xml.GoToParent();

  xml.Save(path.c_str());
  ResetServerInfo();
}

void CViewerSettingsStore::ResetServerInfo() {
  const std::string path = GetSettingsFilePath();
  if (path.empty()) return;
  CXmlUtil xml;
  if (xml.Load(path.c_str()) == XMLUTIL_OK) {
    RemoveSection(xml, "ServerInfo");
  } else {
    xml.CreateNewXML("Replon");
    xml.SetStringValue("Version", kVersion);
  }
  xml.CreateChild("ServerInfo");
  xml.GoToParent();
  xml.Save(path.c_str());
}

void CViewerSettingsStore::ApplyCameraOsd() {
  ApplyOverlay(m_pCameraOsd, m_values.osd, DefaultItalic(2), m_values.osd.autoFontSize);
}

void CViewerSettingsStore::ApplyPosOsd() { ApplyOverlay(m_pPosOsd, m_values.pos, DefaultItalic(3), FALSE); }

}  // namespace replon
