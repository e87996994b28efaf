#include "Replon/backup/BackupText.h"

#include "clientkit/res/QvTrans.h"

namespace replon {

namespace {

struct Entry {
  UINT id;
  const char* text;
};

const Entry kTexts[] = {
    {102, "Fail to open database"},
    {103, "No camera is selected"},
    {104, "Date time period is invalid"},
    {123, "Cancel"},
    {201, "Backup"},
    {203, "Error"},
    {204, "Warning"},
    {205, "Confirm"},
    {211, "Minimal disk space required: %dMB"},
    {212, "Size Estimation"},
    {220, "Some necessary files are found in backup directory. Continue backup operation and override?"},
    {312, "Only Windows XP/2003 support burning operation."},
    {313, "No recordable drive is found on this machine."},
    {314, "Invalid backup directory. Please input again."},
    {337, "Warning"},
    {350, "Please select directory for backup"},
    {33017, "Do you want to cancel backup proccess?"},
    {33018, "Pause"},
    {33019, "Canceled"},
    {33020, "Resume"},
    {33025, "Done"},
    {33026, "Backup recorded video/audio done (%u MB)"},
    {33027, "Copying..."},
    {33104, "Failed to start remote backup process."},
    {33105, "Remote backup failed due to network errors. Please check your network connection."},
    {33139, "Selected video cannot span across more than one day"},
    {kBackupTextKeptWhole, "%d record files are kept whole: their format does not allow cutting them to the range."},
    {kBackupTextDigestFails, "%s is kept whole, unchanged: its digest does not check."},
};

}  // namespace

std::string BackupText(UINT id) {
  for (const Entry& e : kTexts) {
    if (e.id == id) {
      std::string s = e.text;
      clientkit::QvTrans().TranslateText(s);
      return s;
    }
  }
  return std::string();
}

std::string BackupMegabytes(unsigned long long bytes) {
  constexpr unsigned long long kMiB = 1048576;
  if (bytes >= 10 * kMiB - kMiB / 20) return std::to_string((bytes + kMiB / 2) / kMiB);
  unsigned long long tenths = (bytes * 10 + kMiB / 2) / kMiB;
  if (tenths == 0 && bytes > 0) tenths = 1;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string BackupTextWithSize(UINT id, unsigned long long bytes) {
  std::string text = BackupText(id);
  for (const char* spec : {"%d", "%u"}) {
    const size_t at = text.find(spec);
    if (at != std::string::npos) return text.replace(at, 2, BackupMegabytes(bytes));
  }
  return text;
}

}  // namespace replon
