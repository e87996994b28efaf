#include "record/RecordStoreCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "base/StoreFileIO_linux.h"
#include "core/IPCamConstLite.h"
#include "formats/RecordFileReader.h"
#include "record/RecordingHelper.h"

namespace {

using Inv = StoreInvariant;

void Note(std::vector<std::string>& findings, Inv broken, const std::string& path, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

void Note(std::vector<std::string>& findings, Inv broken, const std::string& path, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  std::string number;
  if (broken != Inv::kNone) number = "invariant " + std::to_string(static_cast<int>(broken)) + ": ";
  findings.push_back(path + ": " + number + text);
}

// A file indexed this much longer than its video: its end says nothing.
constexpr time_t kIndexSlackSeconds = 3600;

bool SameIndex(const std::vector<IFrameInfo>& a, const std::vector<IFrameInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].pos != b[i].pos || a[i].time_stamp != b[i].time_stamp) return false;
  }
  return true;
}

// The earliest and latest instants a local time can stand for: two in the
// hour repeated when summer time ends, one otherwise.
void LocalInstants(const RecordTime& t, time_t& earliest, time_t& latest) {
  earliest = latest = RecordTimeToTimeT(t);
  for (int dst : {0, 1}) {
    tm local{};
    local.tm_year = t.year - 1900, local.tm_mon = t.month - 1, local.tm_mday = t.day;
    local.tm_hour = t.hour, local.tm_min = t.minute, local.tm_sec = t.second;
    local.tm_isdst = dst;
    const time_t v = mktime(&local);
    // Only a reading that gives the same wall-clock time back is one.
    if (v == static_cast<time_t>(-1) || local.tm_hour != t.hour || local.tm_min != t.minute) continue;
    earliest = std::min(earliest, v);
    latest = std::max(latest, v);
  }
}

// A torn piece with a whole line after it, as an append after a cut-off
// one leaves.
bool GluedRcdLine(const std::string& line) {
  for (size_t at = 1; at + 1 < line.size(); ++at) {
    RcdEntry e;
    if (line[at + 1] == ',' && ParseRcdLine(line.substr(at), e)) return true;
  }
  return false;
}

// A file written within this long may still be open in a running recorder.
constexpr time_t kFreshSeconds = 120;

bool Fresh(const std::string& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  const auto age = std::filesystem::file_time_type::clock::now() - written;
  return age < std::chrono::seconds(kFreshSeconds);
}

void CheckRecordLog(const std::string& path, std::vector<std::string>& findings) {
  if (!QvIsFile(path.c_str())) return;
  const std::string text = ReadStoreText(path.c_str());
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    ++lineNo;
    const size_t len = (nl == std::string::npos ? text.size() : nl + 1) - start;
    RecordLogEntry e;
    if (len > 24 && nl != std::string::npos && ParseRecordLogLine(text.substr(nl - 23, 23), e)) {
      Note(findings, Inv::kLinesWhole, path, "line %d is glued to a torn piece of %zu bytes", lineNo, len - 24);
    } else if (len != 24) {
      // A last line without its line feed is torn; any other is misshapen.
      Note(findings, nl == std::string::npos ? Inv::kLinesWhole : Inv::kOperationsAlternate, path,
           "line %d is %zu bytes, not 24", lineNo, len);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::vector<RecordLogEntry> entries;
  int bad = 0;
  ReadRecordLog(path.c_str(), entries, &bad);
  int glued = 0;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    RecordLogEntry e;
    if (nl - at > 23 && ParseRecordLogLine(text.substr(nl - 23, 23), e)) ++glued;
  }
  if (bad > glued) Note(findings, Inv::kLinesWhole, path, "%d unreadable pieces", bad - glued);
  std::map<int, RecordLogEntry> last;
  for (const RecordLogEntry& e : entries) {
    auto it = last.find(e.channel);
    if (it != last.end() && (it->second.operation == 0) == (e.operation == 0)) {
      Note(findings, Inv::kOperationsAlternate, path, "channel %d: operation %d follows %d", e.channel, e.operation,
           it->second.operation);
    }
    // The day-change pair belongs to two days: its start line in the stop's
    // own day claims the whole day as recorded.
    if (it != last.end() && it->second.operation == 0 && e.operation != 0 && it->second.time.MsOfDay() == 86399000 &&
        e.time.MsOfDay() == 0 && e.time.DayNumber() == it->second.time.DayNumber()) {
      Note(findings, Inv::kOperationsAlternate, path,
           "channel %d: the start line at 00:00:00 is not after its stop at 23:59:59", e.channel);
    }
    last[e.channel] = e;
  }
}

}  // namespace

BOOL CheckRecordFile(const char* path, std::vector<std::string>& findings, DWORD* videoMs) {
  const size_t before = findings.size();
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  RecordFileScan scan;
  if (!ScanRecordFile(path, scan, &ctx)) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "unreadable, or shorter than its header");
    return FALSE;
  }
  if (videoMs) *videoMs = ScanVideoTime(scan);
  if (!scan.knownTag) Note(findings, Inv::kIndexNamesCompleteFile, path, "unknown stream tag");
  if (scan.packets.empty()) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "no packet");
  } else if (!IsIFramePacketType(scan.packets[0].type)) {
    Note(findings, Inv::kFirstPacketIFrame, path, "first packet is not an I-frame");
  } else if (memcmp(scan.header, "H264", 4) == 0) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "rb"), fclose);
    if (IsLaterSlicePacket(file.get(), scan.packets[0].pos, scan.packets[0].headerSize)) {
      Note(findings, Inv::kFirstPacketStartsPicture, path,
           "first packet is not a picture's start but a later slice of a key picture (a record file begins with a "
           "key picture's first slice)");
    }
  }
  if (!scan.marker) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "no tail: packets end at %u of %u bytes", scan.packetsEnd,
         scan.fileSize);
    return FALSE;
  }
  CQvFileTail forward;
  if (!LoadTailForward(path, scan, forward)) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "tail does not load forward");
    return FALSE;
  }
  if (static_cast<long long>(scan.fileSize) - scan.packetsEnd != forward.GetLen()) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "packets end at %u, but the tail is %d of the last %u bytes",
         scan.packetsEnd, forward.GetLen(), scan.fileSize - scan.packetsEnd);
  }
  std::vector<IFrameInfo> index;
  forward.GetIFrameInfo(index);
  CQvFileTail backward;
  std::vector<IFrameInfo> backIndex;
  QvFileTail_Status st1, st2;
  QvFileTail_CameraID id1, id2;
  if (!LoadTailBackward(path, backward) || !backward.GetIFrameInfo(backIndex)) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "tail does not load backward");
  } else if (!SameIndex(index, backIndex) || !forward.GetStatus(&st1) || !backward.GetStatus(&st2) ||
             st1.dwStatus != st2.dwStatus || !forward.GetCameraID(&id1) || !backward.GetCameraID(&id2) ||
             id1.dwCamID != id2.dwCamID) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "the two tail loaders disagree");
  }
  if (index.empty() || index[0].pos != static_cast<DWORD>(kRecordHeaderSize) || index[0].time_stamp != 0) {
    Note(findings, Inv::kIndexNamesCompleteFile, path, "index does not begin at {64, 0}");
  }
  std::vector<IFrameInfo> expected = BuildIFrameIndex(scan);
  // A copy from both pre-alarm files dates the newer file's I-frames by the
  // wall-clock start of that file, not by summed packet times: past the
  // seam only the places count (and times must not go back).
  QvFileTail_Status status;
  if (forward.GetStatus(&status) && status.dwStatus == kRecordStatusPreAlarm2 && index.size() == expected.size()) {
    for (size_t i = 0; i < index.size(); ++i) expected[i].time_stamp = index[i].time_stamp;
  }
  if (!SameIndex(index, expected)) {
    size_t i = 0;
    while (i < index.size() && i < expected.size() && index[i].pos == expected[i].pos &&
           index[i].time_stamp == expected[i].time_stamp) {
      ++i;
    }
    Note(findings, Inv::kIndexNamesCompleteFile, path,
         "index of %zu entries differs from the %zu I-frames at entry %zu", index.size(), expected.size(), i);
  }
  if (!forward.Decrypt(&ctx)) Note(findings, Inv::kIndexNamesCompleteFile, path, "digest does not check");
  return findings.size() == before ? TRUE : FALSE;
}

BOOL CheckRecordStore(const char* root, const RecordCheckOptions& options, std::vector<std::string>& findings) {
  const size_t before = findings.size();
  std::vector<std::string> days;
  if (root == nullptr || !QvListDir(root, days)) {
    Note(findings, Inv::kNone, root ? root : "(null)", "store root cannot be listed");
    return FALSE;
  }
  std::sort(days.begin(), days.end());
  const std::string base = root;
  for (const std::string& day : days) {
    if (!IsRecordDir(day.c_str(), root, FALSE)) continue;
    const std::string dayDir = base + "/" + day;
    std::set<std::string> named;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const std::string rcd = DayIndexPath(dayDir, ch);
      std::vector<RcdEntry> entries;
      int bad = 0;
      if (!ReadDayIndex(rcd.c_str(), entries, &bad)) continue;
      if (bad) {
        const std::string text = ReadStoreText(rcd.c_str());
        int glued = 0;
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
          RcdEntry e;
          const std::string line = text.substr(at, nl - at);
          if (!ParseRcdLine(line, e) && GluedRcdLine(line)) {
            ++glued;
            Note(findings, Inv::kLinesWhole, rcd, "a line glued to a torn piece: %s", line.c_str());
          }
        }
        if (bad > glued) Note(findings, Inv::kLinesWhole, rcd, "%d unreadable lines", bad - glued);
      }
      for (const RcdEntry& e : entries) {
        const std::string rel = e.RelativePath();
        if (e.channel != ch) Note(findings, Inv::kIndexNamesCompleteFile, rcd, "line of channel %d", e.channel);
        if (DayFolderName(e.start).c_str() != day)
          Note(findings, Inv::kIndexNamesCompleteFile, rcd, "%s started on another day", rel.c_str());
        if (!named.insert(rel).second) Note(findings, Inv::kIndexNamesCompleteFile, rcd, "%s named twice", rel.c_str());
        const std::string file = dayDir + "/" + rel;
        if (!QvIsFile(file.c_str())) {
          Note(findings, Inv::kIndexNamesCompleteFile, rcd, "names a missing file %s", rel.c_str());
          continue;
        }
        DWORD video = 0;
        CheckRecordFile(file.c_str(), findings, &video);
        time_t startEarliest, startLatest, endEarliest, endLatest;
        LocalInstants(e.start, startEarliest, startLatest);
        LocalInstants(e.end, endEarliest, endLatest);
        if (endLatest < startEarliest) {
          Note(findings, Inv::kIndexEndAfterStart, rcd, "%s ends before it starts", rel.c_str());
        } else if (endEarliest - startLatest > static_cast<time_t>(video / 1000) + kIndexSlackSeconds) {
          Note(findings, Inv::kIndexEndAfterStart, rcd, "%s is indexed over %lld s for %u s of video", rel.c_str(),
               static_cast<long long>(endEarliest - startLatest), video / 1000);
        } else {
          const long long missingMs = (static_cast<long long>(startEarliest) * 1000 + e.start.ms + video) -
                                      (static_cast<long long>(endLatest) * 1000 + e.end.ms);
          if (missingMs > 0) {
            Note(findings, Inv::kIndexEndAfterStart, rcd, "%s ends %lld ms before its last picture", rel.c_str(),
                 missingMs);
          }
        }
      }
    }
    CheckRecordLog(dayDir + "/record.log", findings);
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      const std::string chan = ChannelFolderName(ch).c_str();
      std::vector<std::string> hours;
      if (!QvListDir((dayDir + "/" + chan).c_str(), hours)) continue;
      for (const std::string& hour : hours) {
        std::vector<std::string> files;
        QvListDir((dayDir + "/" + chan + "/" + hour).c_str(), files);
        for (const std::string& f : files) {
          const std::string rel = chan + "/" + hour + "/" + f;
          // A repair's side file keeps bytes no packet could be found in.
          if (!chkVideoFile(f.c_str(), nullptr) || named.count(rel) || NameEndsWith(f, ".unreadable")) continue;
          if (!options.orphans && Fresh(dayDir + "/" + rel)) continue;
          Note(findings, Inv::kNoneUnindexed, dayDir + "/" + rel, "no day index line names it");
        }
      }
    }
  }
  return findings.size() == before ? TRUE : FALSE;
}
