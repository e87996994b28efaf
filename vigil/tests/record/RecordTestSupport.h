// Shared fixtures of the record store tests: a time zone for the scope, a
// faulting file-I/O seam, synthetic packets that carry their channel,
// sequence number and CRC, and a reader that gives back those numbers from
// the record files of a store.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "core/IPCamConstLite.h"
#include "core/IPCamInfo.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileManager.h"
#include "formats/RecordFileReader.h"
#include "record/RecordingHelper.h"
#include "support/TestRoot.h"

namespace recordtest {

// Sets TZ for the scope.
class CScopedTimeZone {
 public:
  explicit CScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) {
      m_had = true;
      m_old = old;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  ~CScopedTimeZone() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// Central European time with its daylight-saving rules, written out so that
// no zone database is needed.
constexpr const char* kZoneWithDst = "CET-1CEST,M3.5.0,M10.5.0/3";

// The time_t of a local wall-clock time (isdst: -1 lets the library choose,
// 0 or 1 picks one side of a repeated hour).
inline time_t LocalTime(int y, int mo, int d, int h, int mi, int s, int isdst = -1) {
  return static_cast<time_t>(vigiltest::LocalTimeOf(y, mo, d, h, mi, s, isdst));
}

inline uint32_t Crc32(const BYTE* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A packet as the frame path hands it over: 12-byte header, payload of
// {channel, sequence, filler, CRC of what goes before}.
struct SyntheticPacket {
  BYTE header[12];
  std::vector<BYTE> payload;
};

inline SyntheticPacket MakePacket(int channel, uint32_t seq, PacketType type, DWORD delta, size_t filler) {
  SyntheticPacket p;
  p.payload.resize(8 + filler + 4);
  memcpy(&p.payload[0], &channel, 4);
  memcpy(&p.payload[4], &seq, 4);
  for (size_t i = 0; i < filler; ++i) p.payload[8 + i] = static_cast<BYTE>(seq * 31 + i);
  const uint32_t crc = Crc32(p.payload.data(), 8 + filler);
  memcpy(&p.payload[8 + filler], &crc, 4);
  ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(type), delta, static_cast<DWORD>(p.payload.size())};
  memcpy(p.header, &h, 12);
  return p;
}

// A stream header with the given tag.
inline std::vector<BYTE> StreamHeader(const char* tag) {
  std::vector<BYTE> h(64, 0);
  memcpy(h.data(), tag, 4);
  h[4] = 2;
  h[6] = 0x40, h[7] = 0x01;
  h[8] = 0xF0;
  h[10] = 30;
  return h;
}

// The sequence numbers held by the record files of channel ch under the
// roots, in day index order (then files no line names, when asked), or in
// the order of their start times (byStart). A packet whose CRC or channel
// is wrong counts as 0xFFFFFFFF.
inline std::vector<uint32_t> RecordedSequence(const std::vector<std::string>& roots, int ch, bool unindexed = false,
                                              size_t* files = nullptr, bool byStart = false) {
  std::vector<uint32_t> seqs;
  for (const std::string& root : roots) {
    std::vector<std::string> rels = ListChannelRecordFiles(root.c_str(), ch, unindexed);
    // Day, channel, hour and the file's start time: the path sorts by time.
    if (byStart) std::sort(rels.begin(), rels.end());
    for (const std::string& rel : rels) {
      if (files) ++*files;
      const std::string path = root + "/" + rel;
      RecordFileScan scan;
      if (!ScanRecordFile(path.c_str(), scan)) continue;
      FILE* f = fopen(path.c_str(), "rb");
      for (const RecordPacketInfo& info : scan.packets) {
        std::vector<BYTE> bytes;
        ReadRecordPacket(f, info, bytes);
        if (bytes.size() < 12 + 12) {
          seqs.push_back(0xFFFFFFFFu);
          continue;
        }
        const BYTE* payload = bytes.data() + 12;
        const size_t n = bytes.size() - 12;
        int channel = 0;
        uint32_t seq = 0, crc = 0;
        memcpy(&channel, payload, 4);
        memcpy(&seq, payload + 4, 4);
        memcpy(&crc, payload + n - 4, 4);
        seqs.push_back(channel == ch && crc == Crc32(payload, n - 4) ? seq : 0xFFFFFFFFu);
      }
      if (f) fclose(f);
    }
  }
  return seqs;
}

// The names in a folder, sorted.
inline std::vector<std::string> SortedNames(const std::string& dir) {
  std::vector<std::string> names;
  QvListDir(dir.c_str(), names);
  std::sort(names.begin(), names.end());
  return names;
}

// The sequence numbers of channel ch's record files under root, the files
// taken by their start time (their names).
inline std::vector<uint32_t> SequenceByStart(const std::string& root, int ch) {
  std::vector<std::string> files = ListChannelRecordFiles(root.c_str(), ch, false);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return a.substr(a.rfind('/')) < b.substr(b.rfind('/')); });
  std::vector<uint32_t> all;
  for (const std::string& f : files) {
    RecordFileScan scan;
    ScanRecordFile((root + "/" + f).c_str(), scan);
    FILE* fp = fopen((root + "/" + f).c_str(), "rb");
    for (const RecordPacketInfo& info : scan.packets) {
      std::vector<BYTE> bytes;
      uint32_t seq = 0xFFFFFFFFu;
      if (ReadRecordPacket(fp, info, bytes) && bytes.size() >= 20) memcpy(&seq, bytes.data() + 16, 4);
      all.push_back(seq);
    }
    if (fp) fclose(fp);
  }
  return all;
}

// A file-I/O seam that can fail: a rule sees each call and may answer it
// instead of the POSIX seam. Every call is counted by kind.
class CFaultyStoreIO : public IStoreFileIO {
 public:
  enum Call { kOpen, kWrite, kDataSync, kSync, kClose, kTruncate, kRename, kUnlink, kMkdir, kSyncDir, kCalls };
  // Return true to fail the call with *err (or, for writes, to write only
  // *shortBytes bytes when that is not negative).
  std::function<bool(Call, const std::string& path, size_t n, int* err, long* shortBytes)> rule;

  CFaultyStoreIO() { SetStoreIO(this); }
  ~CFaultyStoreIO() override { SetStoreIO(nullptr); }

  int Count(Call c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts[c];
  }

  int Open(const char* path, StoreOpenMode mode) override {
    if (Fails(kOpen, path, 0)) return -1;
    int fd = PosixStoreIO().Open(path, mode);
    if (fd >= 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (static_cast<size_t>(fd) >= m_paths.size()) m_paths.resize(fd + 1);
      m_paths[fd] = path;
    }
    return fd;
  }
  long Write(int fd, const void* data, size_t n) override {
    long shortBytes = -1;
    if (Fails(kWrite, PathOf(fd), n, &shortBytes)) {
      if (shortBytes >= 0) return PosixStoreIO().Write(fd, data, static_cast<size_t>(shortBytes));
      return -1;
    }
    return PosixStoreIO().Write(fd, data, n);
  }
  long ReadAt(int fd, void* data, size_t n, off_t offset) override {
    return PosixStoreIO().ReadAt(fd, data, n, offset);
  }
  int DataSync(int fd) override { return Fails(kDataSync, PathOf(fd), 0) ? -1 : PosixStoreIO().DataSync(fd); }
  int Sync(int fd) override { return Fails(kSync, PathOf(fd), 0) ? -1 : PosixStoreIO().Sync(fd); }
  int Close(int fd) override {
    const bool fail = Fails(kClose, PathOf(fd), 0);
    const int rc = PosixStoreIO().Close(fd);
    return fail ? -1 : rc;
  }
  int Truncate(int fd, off_t length) override {
    return Fails(kTruncate, PathOf(fd), 0) ? -1 : PosixStoreIO().Truncate(fd, length);
  }
  int Rename(const char* from, const char* to) override {
    return Fails(kRename, from, 0) ? -1 : PosixStoreIO().Rename(from, to);
  }
  int Unlink(const char* path) override { return Fails(kUnlink, path, 0) ? -1 : PosixStoreIO().Unlink(path); }
  int RemoveDir(const char* path) override { return PosixStoreIO().RemoveDir(path); }
  int MakeDir(const char* path, unsigned mode) override {
    return Fails(kMkdir, path, 0) ? -1 : PosixStoreIO().MakeDir(path, mode);
  }
  int SyncDir(const char* path) override { return Fails(kSyncDir, path, 0) ? -1 : PosixStoreIO().SyncDir(path); }

 private:
  std::string PathOf(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return fd >= 0 && static_cast<size_t>(fd) < m_paths.size() ? m_paths[fd] : std::string();
  }
  bool Fails(Call c, const std::string& path, size_t n, long* shortBytes = nullptr) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_counts[c];
    }
    int err = EIO;
    long sb = -1;
    if (!rule || !rule(c, path, n, &err, &sb)) return false;
    if (shortBytes) *shortBytes = sb;
    errno = err;
    return true;
  }

  std::mutex m_mutex;
  int m_counts[kCalls] = {0};
  std::vector<std::string> m_paths;
};

// A camera family for registry overrides, answering by model name: "MD4"
// and "MD8" detect motion and have 4 and 8 inputs, anything else neither.
inline BOOL TestFamilyIO(const char* model, int& di, int& dout) {
  di = strcmp(model, "MD8") == 0 ? 8 : strcmp(model, "MD4") == 0 ? 4 : 0;
  dout = 1;
  return TRUE;
}
inline BOOL TestFamilyMD(const char* model) { return strncmp(model, "MD", 2) == 0 ? TRUE : FALSE; }
inline IPCamInfoItem TestCameraFamily() {
  IPCamInfoItem r;
  memset(&r, 0, sizeof(r));
  r.enabled = TRUE;
  r.manufactor = LITE_MANUFACTORER_AXIS;
  r.getIOInfoFunc = TestFamilyIO;
  r.isSupportMDFunc = TestFamilyMD;
  return r;
}
// camera.ini with a camera of the test family per channel ("" for none).
inline void WriteCameras(const vigiltest::CTestRoot& root, const std::vector<std::string>& models) {
  std::string ini;
  for (size_t i = 0; i < models.size(); ++i) {
    char section[96];
    snprintf(section, sizeof(section), "[Camera%02zu]\nModelName=%s\nBrand=5\nManufacturer=%d\n", i + 1,
             models[i].c_str(), static_cast<int>(LITE_MANUFACTORER_AXIS));
    ini += section;
  }
  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), ini);
}

// Drives a manager with synthetic channels and keeps what each channel's
// files must hold: every packet from the first I-frame after a start, a
// lost connection or a failure.
class Feeder {
 public:
  Feeder(CRecordFileManager& m, CQvManualClock& clock) : m_m(m), m_clock(clock) {}

  void Start(int ch) {
    ASSERT_TRUE(m_m.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
    m_started[ch] = true;
    m_waiting[ch] = true;
  }
  void Stop(int ch) {
    m_m.Stop(ch);
    m_started[ch] = false;
  }
  void Lost(int ch) {
    m_m.ConnectLost(ch);
    m_waiting[ch] = true;
  }
  // One packet of channel ch; video packets 40 ms apart, an I-frame every
  // 50 frames (phase by channel), audio after every fifth frame.
  BOOL Packet(int ch, PacketType type, DWORD delta) {
    SyntheticPacket p = MakePacket(ch, m_seq[ch]++, type, delta, 40);
    const BOOL ok =
        m_m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
    if (m_started[ch]) {
      if (m_waiting[ch] && IsIFramePacketType(type)) m_waiting[ch] = false;
      if (!m_waiting[ch]) m_expected[ch].push_back(m_seq[ch] - 1);
    }
    return ok;
  }
  // rounds x (one frame of every channel, then 40 ms); the day-change
  // timer runs every 2 s as the camera monitor's would.
  void Run(int rounds, bool dayTimer = true, std::function<void()> tick = nullptr) {
    for (int r = 0; r < rounds; ++r) {
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        const bool iframe = (m_frame[ch] + ch * 7) % 50 == 0;
        Packet(ch, iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P, 40);
        if (m_frame[ch]++ % 5 == 0) Packet(ch, kPACKET_TYPE_AG711, 0);
      }
      m_clock.Advance(40);
      if (++m_ticks % 50 != 0) continue;
      if (dayTimer) m_m.HandleChangeDate(QvWallSeconds(), 0);
      if (tick) tick();
    }
  }
  const std::vector<uint32_t>& Expected(int ch) const { return m_expected[ch]; }

 private:
  CRecordFileManager& m_m;
  CQvManualClock& m_clock;
  uint32_t m_seq[MAX_NUM_OF_IPCAM] = {0};
  int m_frame[MAX_NUM_OF_IPCAM] = {0};
  bool m_started[MAX_NUM_OF_IPCAM] = {false};
  bool m_waiting[MAX_NUM_OF_IPCAM] = {false};
  std::vector<uint32_t> m_expected[MAX_NUM_OF_IPCAM];
  int m_ticks = 0;
};

// Where a held disk waits: each Pass blocks until Open.
class CGate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_held;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_open; });
  }
  // TRUE once a call is held (or was), within ms.
  bool Held(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held > 0; });
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_held = 0;
  bool m_open = false;
};

// Runs call on a thread of its own, as a receiver or a timer would; FALSE
// when it had not returned within ms (gate then opens so that it can).
inline bool ReturnsWithin(CGate& gate, int ms, const std::function<void()>& call) {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread t([&] {
    call();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  });
  bool inTime;
  {
    std::unique_lock<std::mutex> lock(mutex);
    inTime = cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; });
  }
  if (!inTime) gate.Open();
  t.join();
  return inTime;
}

}  // namespace recordtest
