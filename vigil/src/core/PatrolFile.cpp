// The per-channel patrol file "PatrolOpt%03d.xml" in the settings folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QvAssert.h"
#include "base/XmlUtil.h"
#include "base/utils.h"
#include "core/PTZSettings.h"

namespace {

constexpr const char* kRoot = "PatrolOpt";
// The loader walks the declared group and point counts; past this many
// indexes a damaged file would only flood the assertion log.
constexpr int kMaxWalkedIndex = 256;

QvString FileName(int channel) {
  QvString name;
  name.Format("%s%03d.xml", kRoot, channel);
  return name;
}

QvString Indexed(const char* word, int index) {
  QvString name;
  name.Format("%s%03d", word, index);
  return name;
}

void Missing(const char* what) { QV_ASSERT_FAILF("patrol file: no %s", what); }

void ReadInt(CXmlUtil& xml, const char* name, int32_t& field) {
  int value = 0;
  if (xml.QueryIntValue(name, value) == XMLUTIL_OK) field = value;
  else Missing(name);
}

void ReadGroup(CXmlUtil& xml, CPTZSettings::PatrolGroup& group, int maxPoint) {
  for (int p = 0; p < std::min(maxPoint, kMaxWalkedIndex); ++p) {
    if (p >= CPTZSettings::kMaxPatrolPoint) {
      QV_ASSERT_FAILF("patrol file: point %d beyond %d", p, CPTZSettings::kMaxPatrolPoint);
      continue;
    }
    ReadInt(xml, Indexed("PstPt", p), group.PresetPoint[p]);
  }
  ReadInt(xml, "PointCount", group.PointCount);
  ReadInt(xml, "Period", group.Period);
  DWORD preTime = 0;
  if (xml.QueryDWORDValue("PreTime", preTime) == XMLUTIL_OK) group.PreTime = preTime;
  else Missing("PreTime");
  ReadInt(xml, "NextPoint", group.NextPoint);
  // Taken only when it fits with its terminator; the rest of the field is
  // zeroed, since the record travels byte for byte.
  char name[sizeof(group.Name)] = {};
  if (xml.QueryStringValue("Name", name, static_cast<DWORD>(sizeof(name))) == XMLUTIL_OK)
    memcpy(group.Name, name, sizeof(name));
  else Missing("Name");
}

void Write(LONG result, const char* name) {
  if (result != XMLUTIL_OK) QV_ASSERT_FAILF("patrol file: cannot write %s", name);
}

}  // namespace

BOOL CPTZSettings::GetPatrolGroupSettingFromXML(PatrolOpt& stPatrolGroup, int iChannelIndex, const char* sHostIP,
                                                int iModelIndex) {
  char* path = GetIniLocation(FileName(iChannelIndex), INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CXmlUtil xml;
  LONG loaded = xml.Load(path);
  free(path);
  if (loaded != XMLUTIL_OK) return TRUE;

  char host[256] = "";
  if (xml.QueryStringValue("HostIP", host, static_cast<DWORD>(sizeof(host))) != XMLUTIL_OK) {
    host[0] = '\0';
    Missing("HostIP");
  }
  int model = -1;
  if (xml.QueryIntValue("ModelIndex", model) != XMLUTIL_OK) {
    model = -1;
    Missing("ModelIndex");
  }
  if (model != iModelIndex || strcmp(host, sHostIP ? sHostIP : "") != 0) {
    // The file belongs to another camera.
    memset(static_cast<void*>(&stPatrolGroup), 0, sizeof(stPatrolGroup));
    return FALSE;
  }

  BOOL enable = FALSE;
  if (xml.QueryBOOLValue("bEnable", enable) == XMLUTIL_OK) stPatrolGroup.bEnable = enable;
  else Missing("bEnable");
  ReadInt(xml, "ActiveGroupIndex", stPatrolGroup.ActiveGroupIndex);
  ReadInt(xml, "EventTriggerGroupIndex", stPatrolGroup.EventTriggerGroupIndex);

  int maxGroup = 0, maxPoint = 0;
  if (xml.QueryIntValue("MaxPatrolGroup", maxGroup) != XMLUTIL_OK) Missing("MaxPatrolGroup");
  if (xml.QueryIntValue("MaxPatrolPoint", maxPoint) != XMLUTIL_OK) Missing("MaxPatrolPoint");
  for (int g = 0; g < std::min(maxGroup, kMaxWalkedIndex); ++g) {
    if (g >= kMaxPatrolGroup) {
      QV_ASSERT_FAILF("patrol file: group %d beyond %d", g, kMaxPatrolGroup);
      continue;
    }
    if (xml.OpenChild(Indexed("Group", g)) != XMLUTIL_OK) continue;
    ReadGroup(xml, stPatrolGroup.Group[g], maxPoint);
    xml.GoToParent();
  }
  // Indexes from a file are never used as they stand: the patrol timer
  // addresses groups and points with them.
  int fixed = stPatrolGroup.Normalize();
  if (fixed > 0) QV_ASSERT_FAILF("patrol file: %d values out of range", fixed);
  return TRUE;
}

void CPTZSettings::FlushPatrolGroupSettingToXML(PatrolOpt stPatrolGroup, int iChannelIndex, const char* sHostIP,
                                                int iModelIndex) {
  char* path = GetIniLocation(FileName(iChannelIndex), INI_PERM_RW);
  if (path == nullptr) {
    QV_ASSERT_FAILF("patrol file: no location for channel %d", iChannelIndex);
    return;
  }
  CXmlUtil xml;
  if (xml.CreateChild(kRoot) != XMLUTIL_OK) {
    QV_ASSERT_FAILF("patrol file: cannot start a document");
    free(path);
    return;
  }
  Write(xml.SetStringValue("HostIP", sHostIP ? sHostIP : ""), "HostIP");
  Write(xml.SetIntValue("ModelIndex", iModelIndex), "ModelIndex");
  Write(xml.SetBOOLValue("bEnable", stPatrolGroup.bEnable), "bEnable");
  Write(xml.SetIntValue("ActiveGroupIndex", stPatrolGroup.ActiveGroupIndex), "ActiveGroupIndex");
  Write(xml.SetIntValue("EventTriggerGroupIndex", stPatrolGroup.EventTriggerGroupIndex), "EventTriggerGroupIndex");
  Write(xml.SetIntValue("MaxPatrolGroup", kMaxPatrolGroup), "MaxPatrolGroup");
  Write(xml.SetIntValue("MaxPatrolPoint", kMaxPatrolPoint), "MaxPatrolPoint");
  for (int g = 0; g < kMaxPatrolGroup; ++g) {
    const PatrolGroup& group = stPatrolGroup.Group[g];
    QvString element = Indexed("Group", g);
    if (xml.CreateChild(element) != XMLUTIL_OK) {
      QV_ASSERT_FAILF("patrol file: cannot add %s", element.c_str());
      continue;
    }
    for (int p = 0; p < kMaxPatrolPoint; ++p) {
      QvString point = Indexed("PstPt", p);
      Write(xml.SetIntValue(point, group.PresetPoint[p]), point);
    }
    Write(xml.SetIntValue("PointCount", group.PointCount), "PointCount");
    Write(xml.SetIntValue("Period", group.Period), "Period");
    Write(xml.SetDWORDValue("PreTime", group.PreTime), "PreTime");
    Write(xml.SetIntValue("NextPoint", group.NextPoint), "NextPoint");
    // At most 31 characters, whatever the record holds: the loader takes no more.
    char name[sizeof(group.Name)];
    memcpy(name, group.Name, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
    Write(xml.SetStringValue("Name", name), "Name");
    xml.GoToParent();
  }
  // The document replaces the file as a whole (written aside, then renamed
  // over it), so a crash never leaves a channel without its patrol file.
  if (xml.Save(path) != XMLUTIL_OK) QV_ASSERT_FAILF("patrol file: cannot save channel %d", iChannelIndex);
  free(path);
  NotifyBackupConfToFlash(nullptr);
}
