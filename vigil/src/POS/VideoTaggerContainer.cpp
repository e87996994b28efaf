// STAND-IN: see VideoTaggerContainer.h.
#include "POS/VideoTaggerContainer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/QvAssert.h"
#include "base/XmlUtil.h"
#include "base/utils_files.h"

namespace {

constexpr const char* kFileName = "PosSetup.xml";

std::string Indexed(const char* prefix, int i) {
  char name[32];
  snprintf(name, sizeof(name), "%s%05d", prefix, i);
  return name;
}

void WriteDevice(CXmlUtil& xml, const EPOS_Setting& s) {
  xml.SetDWORDValue("PosId", s.PosId);
  xml.SetStringValue("Status", s.Status.c_str());
  xml.SetStringValue("Name", s.Name.c_str());
  xml.SetStringValue("IP", s.IP.c_str());
  xml.SetDWORDValue("Port", s.Port);
  xml.SetDWORDValue("bActive", static_cast<DWORD>(s.bActive));
  xml.SetDWORDValue("bShowOSD", static_cast<DWORD>(s.bShowOSD));
  xml.SetDWORDValue("DisplayTimeout", s.DisplayTimeout);
  xml.SetDWORDValue("bDisplayTimeout", static_cast<DWORD>(s.bDisplayTimeout));
  xml.SetDWORDValue("bRecord", static_cast<DWORD>(s.bRecord));
  xml.SetDWORDValue("ScrollDelayTime", s.ScrollDelayTime);
  xml.SetStringValue("TagFilterName", s.TagFilterName.c_str());
  xml.SetStringValue("SerialBoxType", s.SerialBoxType.c_str());
  xml.SetStringValue("Baudrate", s.Baudrate.c_str());
  xml.SetStringValue("DataBits", s.DataBits.c_str());
  xml.SetStringValue("Parity", s.Parity.c_str());
  xml.SetStringValue("StopBits", s.StopBits.c_str());
  xml.SetStringValue("DataSourceType", s.DataSourceType.c_str());
  xml.SetStringValue("FlowControl", s.FlowControl.c_str());
  xml.SetStringValue("FIFOStatus", s.FIFOStatus.c_str());
  if (xml.CreateChild("Association") != XMLUTIL_OK) return;
  for (size_t j = 0; j < s.vAssociation.size(); ++j) {
    const ECamera_Association& a = s.vAssociation[j];
    if (xml.CreateChild(Indexed("Camera", static_cast<int>(j)).c_str()) != XMLUTIL_OK) continue;
    xml.SetDWORDValue("CameraId", a.CameraId);
    xml.SetDWORDValue("bUseDefault", static_cast<DWORD>(a.bUseDefault));
    xml.SetDWORDValue("Top", a.top);
    xml.SetDWORDValue("Bottom", a.bottom);
    xml.SetDWORDValue("Left", a.left);
    xml.SetDWORDValue("Right", a.right);
    xml.GoToParent();
  }
  xml.GoToParent();
}

void ReadText(CXmlUtil& xml, const char* name, QvString& field) {
  QvString v;
  if (xml.QueryStringValue(name, v) == XMLUTIL_OK) field = v;
}

template <typename T>
void ReadNumber(CXmlUtil& xml, const char* name, T& field) {
  QvString v;
  if (xml.QueryStringValue(name, v) == XMLUTIL_OK) field = static_cast<T>(strtoul(v.c_str(), nullptr, 10));
}

void ReadDevice(CXmlUtil& xml, EPOS_Setting& s) {
  ReadNumber(xml, "PosId", s.PosId);
  ReadText(xml, "Status", s.Status);
  ReadText(xml, "Name", s.Name);
  ReadText(xml, "IP", s.IP);
  ReadNumber(xml, "Port", s.Port);
  ReadNumber(xml, "bActive", s.bActive);
  ReadNumber(xml, "bShowOSD", s.bShowOSD);
  ReadNumber(xml, "DisplayTimeout", s.DisplayTimeout);
  ReadNumber(xml, "bDisplayTimeout", s.bDisplayTimeout);
  ReadNumber(xml, "bRecord", s.bRecord);
  ReadNumber(xml, "ScrollDelayTime", s.ScrollDelayTime);
  ReadText(xml, "TagFilterName", s.TagFilterName);
  ReadText(xml, "SerialBoxType", s.SerialBoxType);
  ReadText(xml, "Baudrate", s.Baudrate);
  ReadText(xml, "DataBits", s.DataBits);
  ReadText(xml, "Parity", s.Parity);
  ReadText(xml, "StopBits", s.StopBits);
  ReadText(xml, "DataSourceType", s.DataSourceType);
  ReadText(xml, "FlowControl", s.FlowControl);
  ReadText(xml, "FIFOStatus", s.FIFOStatus);
  if (xml.OpenChild("Association") != XMLUTIL_OK) return;
  DWORD k = 0;
  xml.GetChildCount(k);
  for (DWORD j = 0; j < k; ++j) {
    ECamera_Association a;
    if (xml.OpenChild(Indexed("Camera", static_cast<int>(j)).c_str()) == XMLUTIL_OK) {
      ReadNumber(xml, "CameraId", a.CameraId);
      ReadNumber(xml, "bUseDefault", a.bUseDefault);
      ReadNumber(xml, "Top", a.top);
      ReadNumber(xml, "Bottom", a.bottom);
      ReadNumber(xml, "Left", a.left);
      ReadNumber(xml, "Right", a.right);
      xml.GoToParent();
    }
    s.vAssociation.push_back(a);
  }
  xml.GoToParent();
}

}  // namespace

CVideoTaggerContainer::CVideoTaggerContainer() : m_dwNextID(kFirstPosId) {}

CVideoTaggerContainer::~CVideoTaggerContainer() { ReleaseAll(); }

void CVideoTaggerContainer::ReleaseAll() {
  for (IVideoTagger* t : m_aVideoTagger) VideoTagger_Release(t);
  for (IVideoTagger* t : m_aDeletedVideoTagger) VideoTagger_Release(t);
  m_aVideoTagger.clear();
  m_aDeletedVideoTagger.clear();
}

IVideoTagger* CVideoTaggerContainer::GetIVideoTagger(int index) {
  if (index < 0 || index >= GetVideoTaggerCount()) return nullptr;
  return m_aVideoTagger[static_cast<size_t>(index)];
}

void CVideoTaggerContainer::FlushPosSettingToXML() {
  char* path = GetPosIniLocationFromHardDisk(kFileName, INI_PERM_RW);
  if (!path) return;
  std::vector<EPOS_Setting> devices;
  for (const std::vector<IVideoTagger*>* list : {&m_aVideoTagger, &m_aDeletedVideoTagger}) {
    for (IVideoTagger* t : *list) devices.push_back(*t->GetSetting());
  }
  FlushPosSettingToXML(path, devices);
  free(path);
}

BOOL CVideoTaggerContainer::FlushPosSettingToXML(const char* path, const std::vector<EPOS_Setting>& devices) {
  remove(path);
  CXmlUtil xml;
  if (xml.CreateChild("PosSetup") != XMLUTIL_OK) return FALSE;
  if (xml.CreateChild("Server00000") == XMLUTIL_OK) {
    xml.SetStringValue("ServerIP", "127.0.0.1");
    xml.SetStringValue("ServerType", "SenTrio");
    xml.SetStringValue("ServerVersion", "2.8.0");
    if (xml.CreateChild("PosInfo") == XMLUTIL_OK) {
      int i = 0;
      for (const EPOS_Setting& s : devices) {
        if (xml.CreateChild(Indexed("Pos", i++).c_str()) != XMLUTIL_OK) continue;
        WriteDevice(xml, s);
        xml.GoToParent();
      }
      xml.GoToParent();
    }
  }
  return xml.Save(path) == XMLUTIL_OK ? TRUE : FALSE;
}

BOOL CVideoTaggerContainer::GetPosSettingFromXML() {
  char* path = GetPosIniLocationFromHardDisk(kFileName, INI_PERM_RO);
  if (!path) return FALSE;
  CXmlUtil xml;
  const LONG loaded = xml.Load(path);
  free(path);
  if (loaded != XMLUTIL_OK) return TRUE;
  ReleaseAll();
  DWORD servers = 0;
  xml.GetChildCount(servers);
  for (DWORD i = 0; i < servers; ++i) {
    if (xml.OpenChild(Indexed("Server", static_cast<int>(i)).c_str()) != XMLUTIL_OK) continue;
    if (xml.OpenChild("PosInfo") == XMLUTIL_OK) {
      DWORD devices = 0;
      xml.GetChildCount(devices);
      for (DWORD j = 0; j < devices; ++j) {
        if (xml.OpenChild(Indexed("Pos", static_cast<int>(j)).c_str()) != XMLUTIL_OK) continue;
        IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
        ReadDevice(xml, t->m_Setting);
        if (t->m_Setting.PosId >= m_dwNextID) m_dwNextID = t->m_Setting.PosId + 1;
        (t->m_Setting.Status == "Deleted" ? m_aDeletedVideoTagger : m_aVideoTagger).push_back(t);
        xml.GoToParent();
      }
      xml.GoToParent();
    }
    xml.GoToParent();
  }
  return TRUE;
}

void CVideoTaggerContainer::Restart() {
  ReleaseAll();
  GetPosSettingFromXML();
  for (IVideoTagger* t : m_aVideoTagger) {
    if (t->m_Setting.bActive) t->PosConnect(nullptr, nullptr, FALSE);
  }
}
