/*
 * Shortens downloaded record files to a time range and keeps their day indexes in step.
 * CutBackupToRange walks each readable ".rcd" among the paths and gives the lines whose files are
 * also among them to CutFile, which picks the packets to keep, writes them to a temporary file and
 * renames it into place. CutFile changes the RcdEntry it is given, so the index can be written
 * again from the same lines afterwards. Renames and drops are gathered in one map, from which the
 * final path list and byte total are made.
 */
#include "Replon/backup/BackupCut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "base/QvMD5.h"
#include "clientkit/res/NameText.h"
#include "formats/PacketType.h"
#include "formats/QvDayLog.h"
#include "formats/QvFileTail.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordFileWrite.h"
#include "formats/RecordNames.h"

namespace replon {

using clientkit::EndsWith;
using clientkit::Lower;

namespace fs = std::filesystem;

namespace {

long long EpochMs(const RecordTime& t) { return static_cast<long long>(RecordTimeToTimeT(t)) * 1000 + t.ms; }

long long EpochMs(const clientkit::CDateTime& t) { return EpochMs(ToRecordTime(t)); }

uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(n);
}

// kDropped removes the file and its line, kCut replaces both, and the other three leave the file
// as it was. Of these only kWhole adds to keptWhole, while kDigestFails lists the name.
enum class Cut { kUnchanged, kCut, kDropped, kWhole, kDigestFails };

// Rewrites one file of an index line to [from, to] (epoch ms); the line
// follows the file.
Cut CutFile(const std::string& dayFolder, RcdEntry& line, long long from, long long to, std::string& newPath) {
  const std::string path = dayFolder + "/" + line.RelativePath();
  newPath = path;
  RecordFileScan scan;
  CQvFileTail oldTail;
  // The first packet has to be a key picture: first starts at 0 below, and a range that begins
  // before the file falls back on it.
  if (!ScanRecordFile(path.c_str(), scan) || !scan.knownTag || memcmp(scan.header, "VIVO", 4) == 0 ||
      scan.packets.empty() || !IsIFramePacketType(scan.packets[0].type) ||
      !LoadTailForward(path.c_str(), scan, oldTail)) {
    return Cut::kWhole;
  }
  // A cut writes a new digest over what it copies: an altered file would
  // come out certified.
  if (!CheckRecordDigest(path.c_str())) return Cut::kDigestFails;
  // Each packet's time: the file's start and the video intervals after its
  // first key picture, as the index counts them.
  const long long base = EpochMs(line.start);
  std::vector<long long> at(scan.packets.size());
  long long t = 0;
  // Non-video packets take the time of the picture before them, and the first packet's own
  // interval is not added: key (40), audio, video (40), video (40) get base, base, base+40,
  // base+80.
  for (size_t i = 0; i < scan.packets.size(); ++i) {
    if (i > 0 && IsVideoPacketType(scan.packets[i].type)) t += scan.packets[i].time_stamp;
    at[i] = base + t;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in) return Cut::kWhole;
  // The last key picture not later than from: with key pictures 0, 1000 and 2000 ms into the file
  // and from at 1500, the one at 1000 is taken, since the pictures around 1500 need it for
  // decoding.
  size_t first = 0;
  for (size_t i = 0; i < scan.packets.size(); ++i) {
    if (at[i] > from) break;
    if (IsIFramePacketType(scan.packets[i].type)) first = i;
  }
  // Each slice of a key picture is an I-frame packet: the cut begins with
  // the picture's first, which carries the parameter sets.
  first = PictureStartPacket(in.get(), scan, first);
  const bool h264 = memcmp(scan.header, "H264", 4) == 0;
  size_t last = first;  // one past the last packet kept
  long long lastPicture = -1;
  // Only a video packet can end the run; other packets come along, also those between the last
  // kept picture and the first one past the end.
  for (size_t i = first; i < scan.packets.size(); ++i) {
    if (IsVideoPacketType(scan.packets[i].type)) {
      // The slices of the last picture stay together, however stamped.
      if (at[i] > to && !(h264 && lastPicture >= 0 &&
                          IsLaterSlicePacket(in.get(), scan.packets[i].pos, scan.packets[i].headerSize))) {
        break;
      }
      lastPicture = at[i];
    }
    last = i + 1;
  }
  if (lastPicture < 0 || at[first] > to) {
    std::error_code ec;
    fs::remove(path, ec);
    return Cut::kDropped;
  }
  if (first == 0 && last == scan.packets.size()) return Cut::kUnchanged;

  QvFileTail_Status status;
  QvFileTail_CameraID camera;
  if (oldTail.StatusExisted()) oldTail.GetStatus(&status);
  if (oldTail.CameraIDExisted()) oldTail.GetCameraID(&camera);
  // Milliseconds split into whole seconds and a rest: 90250 becomes second 90 and 250 ms. The hour
  // and fileName are set before RelativePath is asked again, so that newPath follows the new
  // start.
  line.start = RecordTime::FromTimeT(static_cast<time_t>(at[first] / 1000), static_cast<int>(at[first] % 1000));
  line.end = RecordTime::FromTimeT(static_cast<time_t>(lastPicture / 1000), static_cast<int>(lastPicture % 1000));
  line.hour = line.start.hour;
  line.fileName = RecordFileName(line.channel, line.start).c_str();
  newPath = dayFolder + "/" + line.RelativePath();
  const std::string temp = newPath + ".cut";
  std::error_code ec;
  fs::create_directories(fs::path(newPath).parent_path(), ec);

  qv::MD5_CTX ctx;
  std::unique_ptr<FILE, int (*)(FILE*)> out(qv::MD5::fopen(temp.c_str(), "wb", &ctx), fclose);
  if (!out) return Cut::kWhole;
  // Packets are written through the digesting fwrite so that ctx covers them; the tail, made from
  // ctx, then goes out by the plain one.
  const auto put = [&out, &ctx](const BYTE* data, size_t size) {
    return qv::MD5::fwrite(data, 1, size, out.get(), &ctx) == size;
  };
  RecordFileScan kept;
  bool ok = CopyRecordPackets(in.get(), scan, first, last, put, kept);
  const std::vector<BYTE> tail =
      ok ? BuildRecordTail(&ctx, status.dwStatus, camera.dwCamID, BuildIFrameIndex(kept)) : std::vector<BYTE>();
  ok = ok && !tail.empty() && fwrite(tail.data(), 1, tail.size(), out.get()) == tail.size();
  // The flush is checked by hand because the unique_ptr drops fclose's result, and both files are
  // closed before the rename.
  ok = fflush(out.get()) == 0 && ok;
  out.reset();
  in.reset();
  if (!ok) {
    fs::remove(temp, ec);
    newPath = path;
    return Cut::kWhole;
  }
  fs::rename(temp, newPath, ec);
  if (ec) {
    fs::remove(temp, ec);
    newPath = path;
    return Cut::kWhole;
  }
  // When the cut keeps the start, newPath can equal path and the rename has already replaced the
  // file; removing path would then delete the result.
  if (newPath != path) fs::remove(path, ec);
  return Cut::kCut;
}

}  // namespace

BackupCutResult CutBackupToRange(const std::vector<std::string>& localPaths, const clientkit::CDateTime& start,
                                 const clientkit::CDateTime& end) {
  BackupCutResult result;
  const long long from = EpochMs(start), to = EpochMs(end);
  std::set<std::string> records;
  for (const std::string& p : localPaths) {
    if (EndsWith(Lower(p), ".dat") || EndsWith(Lower(p), ".264"))
      records.insert(fs::path(p).lexically_normal().string());
  }
  std::map<std::string, std::string> renamed;  // old path, new path ("" when dropped)
  std::set<std::string> handled;
  for (const std::string& index : localPaths) {
    if (!EndsWith(Lower(index), ".rcd")) continue;
    std::vector<RcdEntry> lines;
    if (!ReadDayIndex(index.c_str(), lines)) continue;
    const std::string day = fs::path(index).parent_path().string();
    std::vector<RcdEntry> out;
    bool changed = false;
    for (RcdEntry& line : lines) {
      // Both sides are normalised the same way, otherwise "a/./b.dat" and "a/b.dat" would miss
      // each other in the set. A file already handled is not cut a second time.
      const std::string path = fs::path(day + "/" + line.RelativePath()).lexically_normal().string();
      if (!records.count(path) || handled.count(path)) {
        out.push_back(line);
        continue;
      }
      handled.insert(path);
      std::string now;
      const Cut c = CutFile(day, line, from, to, now);
      if (c == Cut::kWhole) ++result.keptWhole;
      if (c == Cut::kDigestFails) result.digestFails.push_back(line.fileName);
      if (c == Cut::kCut || c == Cut::kDropped) ++result.cut;
      if (c == Cut::kDropped) {
        renamed[path] = "";
        changed = true;
        continue;
      }
      if (c == Cut::kCut) {
        renamed[path] = fs::path(now).lexically_normal().string();
        changed = true;
      }
      out.push_back(line);
    }
    if (!changed) continue;
    std::string text;
    for (const RcdEntry& line : out) text += FormatRcdLine(line).c_str();
    const std::string temp = index + ".cut";
    FILE* f = fopen(temp.c_str(), "wb");
    bool ok = f != nullptr && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr) ok = fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temp, index, ec);
    if (!ok || ec) fs::remove(temp, ec);
  }
  for (const std::string& p : records) {
    if (!handled.count(p)) ++result.keptWhole;
  }
  // Runs after the indexes are rewritten so that their new sizes count. Dropped files leave the
  // list, renamed ones get their new path, and the rest keep the caller's spelling.
  for (const std::string& p : localPaths) {
    std::string now = fs::path(p).lexically_normal().string();
    auto it = renamed.find(now);
    if (it != renamed.end()) {
      if (it->second.empty()) continue;
      now = it->second;
    } else {
      now = p;
    }
    result.paths.push_back(now);
    result.bytes += SizeOf(now);
  }
  return result;
}

}  // namespace replon
