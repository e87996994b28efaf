#include "formats/PosSetting.h"

#include <cstdio>
#include <cstdlib>

#include "base/QvAssert.h"
#include "base/XmlUtil.h"
#include "base/utils_files.h"

namespace {

constexpr const char* kServerIP = "127.0.0.1";
constexpr const char* kServerType = "SenTrio";
constexpr const char* kServerVersion = "2.8.0";

QvString Indexed(const char* prefix, DWORD i) {
  QvString name;
  name.Format("%s%05u", prefix, i);
  return name;
}

void Check(LONG result, const char* what) {
  if (result != XMLUTIL_OK) QV_ASSERT_FAILF("PosSetup.xml: %s (%ld)", what, static_cast<long>(result));
}

void PutText(CXmlUtil& xml, const char* name, const QvString& value) {
  Check(xml.SetStringValue(name, value.c_str()), name);
}

void PutNumber(CXmlUtil& xml, const char* name, DWORD value) { Check(xml.SetDWORDValue(name, value), name); }

void Up(CXmlUtil& xml) { Check(xml.GoToParent(), "step back"); }

void WriteDevice(CXmlUtil& xml, const EPOS_Setting& s) {
  PutNumber(xml, "PosId", s.PosId);
  PutText(xml, "Status", s.Status);
  PutText(xml, "Name", s.Name);
  PutText(xml, "IP", s.IP);
  PutNumber(xml, "Port", s.Port);
  PutNumber(xml, "bActive", static_cast<DWORD>(s.bActive));
  PutNumber(xml, "bShowOSD", static_cast<DWORD>(s.bShowOSD));
  PutNumber(xml, "DisplayTimeout", s.DisplayTimeout);
  PutNumber(xml, "bDisplayTimeout", static_cast<DWORD>(s.bDisplayTimeout));
  PutNumber(xml, "bRecord", static_cast<DWORD>(s.bRecord));
  PutNumber(xml, "ScrollDelayTime", s.ScrollDelayTime);
  PutText(xml, "TagFilterName", s.TagFilterName);
  PutText(xml, "SerialBoxType", s.SerialBoxType);
  PutText(xml, "Baudrate", s.Baudrate);
  PutText(xml, "DataBits", s.DataBits);
  PutText(xml, "Parity", s.Parity);
  PutText(xml, "StopBits", s.StopBits);
  PutText(xml, "DataSourceType", s.DataSourceType);
  PutText(xml, "FlowControl", s.FlowControl);
  PutText(xml, "FIFOStatus", s.FIFOStatus);
  if (xml.CreateChild("Association") != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: no Association for %u", s.PosId);
    return;
  }
  for (size_t j = 0; j < s.vAssociation.size(); ++j) {
    const ECamera_Association& a = s.vAssociation[j];
    if (xml.CreateChild(Indexed("Camera", static_cast<DWORD>(j)).c_str()) != XMLUTIL_OK) {
      QV_ASSERT_FAILF("PosSetup.xml: no camera %zu for %u", j, s.PosId);
      continue;
    }
    PutNumber(xml, "CameraId", a.CameraId);
    PutNumber(xml, "bUseDefault", static_cast<DWORD>(a.bUseDefault));
    PutNumber(xml, "Top", a.top);
    PutNumber(xml, "Bottom", a.bottom);
    PutNumber(xml, "Left", a.left);
    PutNumber(xml, "Right", a.right);
    Up(xml);
  }
  Up(xml);
}

// A missing value or one without text keeps the reset value.
void GetText(CXmlUtil& xml, const char* name, QvString& field) {
  QvString v;
  if (xml.QueryStringValue(name, v) != XMLUTIL_OK || v.empty()) {
    QV_ASSERT_FAILF("PosSetup.xml: no %s", name);
    return;
  }
  field = v;
}

template <typename T>
void GetNumber(CXmlUtil& xml, const char* name, T& field) {
  QvString v;
  if (xml.QueryStringValue(name, v) != XMLUTIL_OK || v.empty()) {
    QV_ASSERT_FAILF("PosSetup.xml: no %s", name);
    return;
  }
  field = static_cast<T>(static_cast<DWORD>(atol(v.c_str())));
}

}  // namespace

void WritePosSetupFile(const char* path, const std::vector<const EPOS_Setting*>& devices) {
  remove(path);
  CXmlUtil xml;
  xml.ResetCurrentXML();
  if (xml.CreateChild("PosSetup") != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: no root");
    return;
  }
  if (xml.CreateChild("Server00000") != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: no server element");
  } else {
    PutText(xml, "ServerIP", kServerIP);
    PutText(xml, "ServerType", kServerType);
    PutText(xml, "ServerVersion", kServerVersion);
    if (xml.CreateChild("PosInfo") != XMLUTIL_OK) {
      QV_ASSERT_FAILF("PosSetup.xml: no PosInfo");
    } else {
      for (size_t i = 0; i < devices.size(); ++i) {
        if (xml.CreateChild(Indexed("Pos", static_cast<DWORD>(i)).c_str()) != XMLUTIL_OK) {
          QV_ASSERT_FAILF("PosSetup.xml: no device %zu", i);
          continue;
        }
        WriteDevice(xml, *devices[i]);
        Up(xml);
      }
      Up(xml);
    }
  }
  if (xml.Save(path) != XMLUTIL_OK) QV_ASSERT_FAILF("PosSetup.xml: not saved to %s", path);
  NotifyBackupConfToFlash(path);
}

BOOL PosSetupReader::ReadDevice(CXmlUtil& xml, EPOS_Setting& s) {
  GetNumber(xml, "PosId", s.PosId);
  GetText(xml, "Status", s.Status);
  GetText(xml, "Name", s.Name);
  GetText(xml, "IP", s.IP);
  GetNumber(xml, "Port", s.Port);
  GetNumber(xml, "bActive", s.bActive);
  GetNumber(xml, "bShowOSD", s.bShowOSD);
  GetNumber(xml, "DisplayTimeout", s.DisplayTimeout);
  GetNumber(xml, "bDisplayTimeout", s.bDisplayTimeout);
  GetNumber(xml, "bRecord", s.bRecord);
  GetNumber(xml, "ScrollDelayTime", s.ScrollDelayTime);
  GetText(xml, "TagFilterName", s.TagFilterName);
  GetText(xml, "SerialBoxType", s.SerialBoxType);
  GetText(xml, "Baudrate", s.Baudrate);
  GetText(xml, "DataBits", s.DataBits);
  GetText(xml, "Parity", s.Parity);
  GetText(xml, "StopBits", s.StopBits);
  GetText(xml, "DataSourceType", s.DataSourceType);
  GetText(xml, "FlowControl", s.FlowControl);
  GetText(xml, "FIFOStatus", s.FIFOStatus);
  if (xml.OpenChild("Association") != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: device %u without Association", s.PosId);
    return TRUE;
  }
  DWORD k = 0;
  if (xml.GetChildCount(k) != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: no camera count");
    return FALSE;
  }
  for (DWORD j = 0; j < k; ++j) {
    s.vAssociation.emplace_back();
    ECamera_Association& a = s.vAssociation.back();
    if (xml.OpenChild(Indexed("Camera", j).c_str()) != XMLUTIL_OK) continue;
    GetNumber(xml, "CameraId", a.CameraId);
    GetNumber(xml, "bUseDefault", a.bUseDefault);
    GetNumber(xml, "Top", a.top);
    GetNumber(xml, "Bottom", a.bottom);
    GetNumber(xml, "Left", a.left);
    GetNumber(xml, "Right", a.right);
    Up(xml);
  }
  Up(xml);
  return TRUE;
}

BOOL PosSetupReader::Read(const char* path) {
  CXmlUtil xml;
  if (xml.Load(path) != XMLUTIL_OK) return TRUE;
  Clear();
  DWORD n = 0;
  if (xml.GetChildCount(n) != XMLUTIL_OK) {
    QV_ASSERT_FAILF("PosSetup.xml: no server count");
    return FALSE;
  }
  for (DWORD i = 0; i < n; ++i) {
    if (xml.OpenChild(Indexed("Server", i).c_str()) != XMLUTIL_OK) continue;
    QvString ip, type, version;
    GetText(xml, "ServerIP", ip);
    GetText(xml, "ServerType", type);
    GetText(xml, "ServerVersion", version);
    ServerValues(ip, type, version);
    if (xml.OpenChild("PosInfo") != XMLUTIL_OK) {
      Up(xml);
      continue;
    }
    DWORD m = 0;
    if (xml.GetChildCount(m) != XMLUTIL_OK) {
      QV_ASSERT_FAILF("PosSetup.xml: no device count");
      return FALSE;
    }
    PosInfoOpened();
    for (DWORD j = 0; j < m; ++j) {
      const bool exists = xml.OpenChild(Indexed("Pos", j).c_str()) == XMLUTIL_OK;
      EPOS_Setting* s = BeginDevice(exists);
      if (!exists) continue;
      if (s == nullptr) {
        Up(xml);
        continue;
      }
      if (!ReadDevice(xml, *s)) {
        EndDevice(false);
        return FALSE;
      }
      EndDevice(true);
      Up(xml);
    }
    Up(xml);
    Up(xml);
  }
  return TRUE;
}

namespace {

class ListReader : public PosSetupReader {
 public:
  ListReader(std::vector<EPOS_Setting>& list, QvString& ip, QvString& type, QvString& version)
      : m_list(list), m_ip(ip), m_type(type), m_version(version) {}

 protected:
  void Clear() override { m_list.clear(); }
  void ServerValues(const QvString& ip, const QvString& type, const QvString& version) override {
    m_ip = ip;
    m_type = type;
    m_version = version;
  }
  // Every index holds a record, also one whose element is missing.
  EPOS_Setting* BeginDevice(bool) override {
    m_list.emplace_back();
    return &m_list.back();
  }
  void EndDevice(bool) override {}

 private:
  std::vector<EPOS_Setting>& m_list;
  QvString& m_ip;
  QvString& m_type;
  QvString& m_version;
};

}  // namespace

BOOL CQvPosSettingXML::GetPosSettingFromXML(std::vector<EPOS_Setting>& vPosSetting, QvString& sServerIP,
                                            QvString& sServerType, QvString& sServerVersion) {
  char* path = GetPosIniLocationFromHardDisk(POS_SETUP_FILE, INI_PERM_RW);
  if (path == nullptr) return FALSE;
  ListReader reader(vPosSetting, sServerIP, sServerType, sServerVersion);
  const BOOL ok = reader.Read(path);
  free(path);
  return ok;
}

void CQvPosSettingXML::FlushPosSettingToXML(std::vector<EPOS_Setting> vPosSetting, const char* sXmlFile) {
  char* found = sXmlFile ? nullptr : GetPosIniLocationFromHardDisk(POS_SETUP_FILE, INI_PERM_RW);
  const char* path = sXmlFile ? sXmlFile : found;
  if (path == nullptr) return;
  std::vector<const EPOS_Setting*> devices;
  for (const EPOS_Setting& s : vPosSetting) devices.push_back(&s);
  WritePosSetupFile(path, devices);
  free(found);
}
