/*
 * Builds the HTML texts that report on the system. Section builders each make one part (system
 * information, disk capacity, volume status, disk error messages), and the message builders join
 * these under a title, some choosing text by event type. Each builder replaces what out held, so
 * callers reuse one string and append it after each call. Host facts come through three function
 * pointers that an override object can replace while it lives; settings and disk message files are
 * read directly. Reading the disk messages also deletes them.
 */
#include "events/MailReports.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/IniFile.h"
#include "base/NoFollowDir_linux.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "events/SettingsFile.h"

namespace {

// Filled by position, so the order must match the fields of MailReportSources.
const MailReportSources kRealSources = {GetSystemInfoReport, QvFileDevice, GetDiskSpaceStatus};
// Null means the real sources are in use.
std::atomic<const MailReportSources*> g_override{nullptr};

// An override may leave a pointer null to keep the real function for that source. The pointer is
// loaded once, so the test and the call use the same object.
int SystemReport(SystemInfo* report) {
  const MailReportSources* o = g_override.load();
  return (o && o->systemInfo ? o->systemInfo : kRealSources.systemInfo)(report);
}
bool FileDevice(const char* path, unsigned long long* device) {
  const MailReportSources* o = g_override.load();
  return (o && o->fileDevice ? o->fileDevice : kRealSources.fileDevice)(path, device);
}
unsigned int DiskSpace(const char* dir, unsigned int* free, unsigned int* total) {
  const MailReportSources* o = g_override.load();
  return (o && o->diskSpace ? o->diskSpace : kRealSources.diskSpace)(dir, free, total);
}

const char* const kRecycleNA = "<font size=\"2\"><b>The last automatic recycle executing time:</b> N/A</font><br>";
const char* const kDeletedNA = "<font size=\"2\"><b>The deleted data when automatic recycle:</b> N/A</font><br>";

// Reads every message file of folder (fields scanned by format, fields
// values needed), appends its line or an assertion, deletes the file, then
// the folder's flag file. The folders lie in the world-writable "/tmp":
// only regular files of the folder itself count as the storage daemon's
// messages, and nothing is followed or removed outside it.
void ConsumeDiskMessages(const char* folder, const char* flag, const char* format, int fields, QvString& out,
                         int& messages) {
  CQvNoFollowDir dir;
  std::vector<std::string> names;
  // A folder that cannot be opened or listed adds no messages, but the flag file is still removed
  // below.
  if (dir.Open(QvRootPath(folder)) && dir.List(names)) {
    for (const std::string& name : names) {
      std::string text;
      // A file that cannot be read this way is skipped before the removal below and stays in the
      // folder.
      if (!dir.ReadSmallFile(name.c_str(), 4096, text)) continue;
      // Six values cover the longer format; with the five-number one, sscanf ignores the last
      // pointer and v[5] stays 0.
      int v[6] = {0, 0, 0, 0, 0, 0};
      const int read = sscanf(text.c_str(), format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      // With the five-number format, "7 2 10,20 30" reads 5 values and reports disk 2, the second
      // number; a text that ends early reads fewer and is reported as unreadable.
      if (read == fields) {
        QvString line;
        out += line.Format(
            "<font size=\"2\" color=\"#FF0000\">Error occurs on disk %d! Please check the disk status, and replace "
            "the disk if needed.</font><br>",
            v[1]);
        ++messages;
      } else {
        QV_ASSERT_FAILF("disk message file %s unreadable", name.c_str());
      }
      // Removed whether it parsed or not, so a malformed file is reported once and not at each
      // call.
      dir.RemoveFile(name.c_str());
    }
  }
  CQvNoFollowDir tmp;
  // flag must start with PATH_TMP_DIR and a slash, which are cut off here: "/tmp/flag_disk_error"
  // becomes "flag_disk_error", the name inside the opened directory.
  if (tmp.Open(QvRootPath(PATH_TMP_DIR))) tmp.RemoveFile(flag + strlen(PATH_TMP_DIR) + 1);
}

}  // namespace

// Keeps its own copy, so the caller's struct may go. Overrides do not nest: use one at a time, as
// the pointer is simply replaced.
CMailReportSourcesOverride::CMailReportSourcesOverride(const MailReportSources& sources) {
  g_override = new MailReportSources(sources);
}
// Goes back to the real sources before freeing the copy. No report may still be running, since it
// could hold the old pointer.
CMailReportSourcesOverride::~CMailReportSourcesOverride() { delete g_override.exchange(nullptr); }

void BuildSystemInfo(QvString& out, int needAutoRecycleInfo) {
  out.clear();
  CDateTime now = CDateTime::GetPresentTime();
  QvString time;
  time.Format("%04d/%02d/%02d %02d:%02d:%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
              now.GetMinute(), now.GetSecond());
  SystemInfo info;
  // On failure out stays empty, and callers append nothing for this section.
  if (SystemReport(&info) != 0) return;
  QvString part;
  out += part.Format(
      "<br><font size=\"3\"><b>[System Information]</b></font><br><font size=\"2\"><b>Computer Name:</b> "
      "%s</font><br><font size=\"2\"><b>Time:</b> %s</font><br><font size=\"2\"><b>IP Address:</b> "
      "%s</font><br><font size=\"2\"><b>Continuous Operation Time:</b> %s</font><br>",
      info.computer_name, time.c_str(), info.ipaddr, info.uptime);
  if (needAutoRecycleInfo == 0) return;

  if (std::unique_ptr<CIniFile> mode = OpenSettingsFile("recordingmode.ini")) {
    // KeepDays is the switch and KeepDaysDays the number of days. Without the settings file both
    // lines are left out and the recycle part still follows.
    if (mode->GetIntValue("KeepDays", "RecordingMode", 0) != 0)
      out += part.Format("<font size=\"2\"><b>Keep Video:</b> %d days</font><br>",
                         mode->GetIntValue("KeepDaysDays", "RecordingMode", 0));
    else out += "<font size=\"2\"><b>Keep Video:</b> disabled</font><br>";
    out += part.Format("<font size=\"2\"><b>Automatic Recycle:</b> %s</font><br>",
                       mode->GetIntValue("AutoRecycle", "RecordingMode", 0) != 0 ? "enabled" : "disabled");
  }

  std::unique_ptr<CIniFile> stat = OpenSettingsFile("cmsstat");
  if (!stat) {
    out += kRecycleNA;
    out += kDeletedNA;
    return;
  }
  const char* section = "LastAutoRecycleTime";
  const std::string lastDate = stat->GetValue("LastDate", section);
  // A status file without LastDate ends the section with neither recycle line, whereas a missing
  // file gives both as N/A.
  if (lastDate.empty()) return;
  out += part.Format(
      "<font size=\"2\"><b>The last automatic recycle executing time:</b> %04d/%02d/%02d %02d:%02d:%02d</font><br>",
      stat->GetIntValue("Year", section, 0), stat->GetIntValue("Mon", section, 0), stat->GetIntValue("Day", section, 0),
      stat->GetIntValue("Hour", section, 0), stat->GetIntValue("Min", section, 0),
      stat->GetIntValue("Sec", section, 0));
  // The line below takes eight characters as four, two and two, so a shorter text gets the N/A
  // line instead. The time line above comes from separate keys.
  if (lastDate.size() < 8) {
    out += kDeletedNA;
    return;
  }
  const char* d = lastDate.c_str();
  out += part.Format(
      "<font size=\"2\"><b>The deleted data when automatic recycle:</b> Before %c%c%c%c/%c%c/%c%c 23:59:59</font><br>",
      d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

void BuildHDDCapacity(QvString& out) {
  out.clear();
  unsigned long long rootDevice = 0;
  // Without the system disk's device number, mounted volumes cannot be told from plain folders, so
  // the section stays empty.
  if (!FileDevice(QvSystemFsPath().c_str(), &rootDevice)) return;
  for (int i = 0; i < VOLUMES_COUNT; ++i) {
    const std::string volume = QvRootPath(VIDEODATA_PATH[i]);
    unsigned long long device = 0;
    // A volume path on the system disk's device has nothing mounted on it; its figures would be
    // those of the system disk.
    if (!FileDevice(volume.c_str(), &device) || device == rootDevice) continue;
    unsigned int freeMb = 0, totalMb = 0;
    if (DiskSpace(volume.c_str(), &freeMb, &totalMb) != 0) continue;
    // Widened to 64 bits because used MB times 100 passes 32 bits above 42,949,672 MB. With 4000
    // MB in total and 1000 free the result is 75; fractions are cut off, and a total of 0 gives 0.
    const unsigned int usage =
        totalMb == 0 ? 0
                     : static_cast<unsigned int>((static_cast<unsigned long long>(totalMb - freeMb) * 100) / totalMb);
    QvString line;
    // The folder name and the path are taken by the same index, so the two tables must keep the
    // same order.
    out += line.Format(
        "<font size=\"2\"><b>Available disk space on %s:</b> %lu MB  (usage: %d%%, total: %lu MB)</font><br>",
        SMB_VIDEODATA_FOLDER_NAME[i], static_cast<unsigned long>(freeMb), static_cast<int>(usage),
        static_cast<unsigned long>(totalMb));
  }
}

void BuildDiskStatus(QvString& out) {
  out.clear();
  SystemInfo info;
  if (SystemReport(&info) != 0) return;
  out = "<br><font size=\"3\"><b>[Volume Status]</b></font><br>";
  bool any = false;
  for (const DiskInfo& disk : info.diskInfo) any = any || disk.volume_name[0] != '\0';
  // With no named volume the heading stands alone, without an empty table.
  if (!any) return;
  out += "<table border=\"0\" style=\"border-collapse: collpase;\">";
  out +=
      "<thead><tr><td align=\"center\"><font size=\"2\"><b>Volume</b></font></td><td align=\"center\"><font "
      "size=\"2\"><b>Status</b></font></td><td align=\"center\"><font size=\"2\"><b>RAID "
      "Level</b></font></td></tr>";
  out += "<tr><td colspan=\"3\"><hr /></td></tr></thead>";
  out += "<tbody>";
  for (const DiskInfo& disk : info.diskInfo) {
    if (disk.volume_name[0] == '\0') continue;
    QvString row;
    out += row.Format(
        "<tr><td align=\"center\"><font size=\"2\">%s</font></td><td align=\"center\"><font "
        "size=\"2\">%s</font></td><td align=\"center\"><font size=\"2\">%s</font></td></tr>",
        disk.volume_name, disk.volume_status ? "Normal" : "<font color=\"red\"><b>Abnormal</b></font>",
        disk.raid_level);
  }
  out += "</tbody></table>";
}

void Buildz2orizezMsg(QvString& out) {
  out.clear();
  int messages = 0;
  // The formats differ by one number, and the count passed after each must equal its conversions,
  // or no file would be accepted.
  ConsumeDiskMessages("/tmp/disk_timeout", "/tmp/flag_disk_timeout", "%d %d %d,%d %d", 5, out, messages);
  ConsumeDiskMessages("/tmp/disk_error", "/tmp/flag_disk_error", "%d %d %d,%d %d %d", 6, out, messages);
  // The heading goes in front afterwards, because only reading both folders shows whether there is
  // a message to put under it.
  if (messages > 0) out.insert(0, "<br><font size=\"3\" color=\"#FF0000\"><b>[Error Message]</b></font><br>");
}

void BuildPoweronMsg(EventDesc& /*desc*/, QvString& out) {
  out = "<br><br><font size=\"4\"><b>Sentrio Power-on Notification</b></font><br>";
  out += "<font size=\"2\">Sentrio is turning on, please check your NVR system.</font><br>";
  QvString info;
  BuildSystemInfo(info, 0);
  out += info;
}

void BuildAutoBackupMsg(EventDesc& desc, QvString& out) {
  out = "<br><br><font size=\"4\"><b>Sentrio Auto-Backup Report</b></font><br>";
  QvString info;
  BuildSystemInfo(info, 0);
  out += info;
  out += "<br><br><font size=\"4\"><b>Sentrio Auto-Backup Error</b></font><br>";
  // Any other event type leaves the error heading with no line beneath it.
  if (desc.eType == System_UnableAccessFTP)
    out += "<font size=\"2\">The backup server was unable to access.</font><br>";
  else if (desc.eType == System_UnfinishedBackup)
    out += "<font size=\"2\">The auto-backup was not complete. Please refer to the attached files.</font><br>";
}

void BuildDailyReportMsg(EventDesc& /*desc*/, QvString& out) {
  out = "<br><br><font size=\"4\"><b>Sentrio Daily Report</b></font><br>";
  QvString part;
  BuildSystemInfo(part, 1);
  out += part;
  // Written here because BuildHDDCapacity makes only the lines, while BuildDiskStatus brings its
  // own heading.
  out += "<br><font size=\"3\"><b>[HDD Capacity]</b></font><br>";
  BuildHDDCapacity(part);
  out += part;
  BuildDiskStatus(part);
  out += part;
}

void BuildDiskEventMsg(EventDesc& desc, QvString& out) {
  out.clear();
  QvString part;
  // Only the exhausted notice carries system information with the recycle lines. Types other than
  // these get no title, but the disk sections below are still added.
  if (desc.eType == System_DiskExhausted) {
    out = "<br><br><font size=\"4\"><b>Sentrio Disk Exhausted Notification</b></font><br>";
    BuildSystemInfo(part, 1);
    out += part;
  } else if (desc.eType == System_DiskAbnormal || desc.eType == System_DiskAbnormal_z2orizez) {
    out = "<br><br><font size=\"4\"><b>Sentrio Disk Abnormal Notification</b></font><br>";
  }
  BuildHDDCapacity(part);
  out += part;
  BuildDiskStatus(part);
  out += part;
  // Runs for each event type, so waiting disk messages go out with the first disk event built and
  // are gone for the next.
  Buildz2orizezMsg(part);
  out += part;
}
