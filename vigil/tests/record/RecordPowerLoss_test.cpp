// The store against power loss. A recording run (scheduler, nine channels,
// continuous and event slices, a day change, a saved schedule.ini) goes
// through a file-I/O seam that logs every create, write, truncate, sync,
// rename, unlink and mkdir. Crash images are built from prefixes of that
// log: synced data is kept, of each file's unsynced writes a random prefix
// (sometimes with the size of the next write already there, zero-filled),
// and names, folders and renames are ahead of data. Each image is repaired
// and checked.
//
// VIGIL_POWERLOSS_IMAGES sets the number of images (default 30).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "record/ScheduleIniFile.h"
#include "record/Scheduler.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

struct JournalOp {
  enum Kind { kCreate, kWrite, kTruncate, kSync, kRename, kUnlink, kMkdir, kRmdir } kind;
  JournalOp(Kind k, const std::string& p) : kind(k), path(p) {}
  std::string path, to;
  size_t offset = 0;
  std::string data;   // written bytes; for kTruncate its size() is unused
  size_t length = 0;  // kTruncate
};

// Delegates to the POSIX seam and logs every change, with the offsets the
// writes landed at (an in-memory mirror of each file's size and position).
class CJournalStoreIO : public IStoreFileIO {
 public:
  CJournalStoreIO() { SetStoreIO(this); }
  ~CJournalStoreIO() override { SetStoreIO(nullptr); }
  std::vector<JournalOp> Ops() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ops;
  }

  int Open(const char* path, StoreOpenMode mode) override {
    const bool existed = QvIsFile(path);
    const int fd = PosixStoreIO().Open(path, mode);
    if (fd < 0) return fd;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!existed) Log({JournalOp::kCreate, path});
    if (!m_size.count(path)) m_size[path] = static_cast<size_t>(std::max(0LL, QvFileSize(path)));
    m_fds[fd] = Fd{path, mode == kStoreAppend, 0};
    return fd;
  }
  long Write(int fd, const void* data, size_t n) override {
    const long w = PosixStoreIO().Write(fd, data, n);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_fds.find(fd);
    if (w > 0 && it != m_fds.end()) {
      Fd& f = it->second;
      size_t& size = m_size[f.path];
      const size_t at = f.append ? size : f.pos;
      JournalOp op{JournalOp::kWrite, f.path};
      op.offset = at;
      op.data.assign(static_cast<const char*>(data), static_cast<size_t>(w));
      Log(op);
      f.pos = at + static_cast<size_t>(w);
      size = std::max(size, f.pos);
    }
    return w;
  }
  long ReadAt(int fd, void* data, size_t n, off_t offset) override {
    return PosixStoreIO().ReadAt(fd, data, n, offset);
  }
  int DataSync(int fd) override { return Synced(fd, PosixStoreIO().DataSync(fd)); }
  int Sync(int fd) override { return Synced(fd, PosixStoreIO().Sync(fd)); }
  int Close(int fd) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_fds.erase(fd);
    }
    return PosixStoreIO().Close(fd);
  }
  int Truncate(int fd, off_t length) override {
    const int rc = PosixStoreIO().Truncate(fd, length);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_fds.find(fd);
    if (rc == 0 && it != m_fds.end()) {
      JournalOp op{JournalOp::kTruncate, it->second.path};
      op.length = static_cast<size_t>(length);
      Log(op);
      m_size[it->second.path] = static_cast<size_t>(length);
    }
    return rc;
  }
  int Rename(const char* from, const char* to) override {
    const int rc = PosixStoreIO().Rename(from, to);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == 0) {
      JournalOp op{JournalOp::kRename, from};
      op.to = to;
      Log(op);
      m_size[to] = m_size[from];
      m_size.erase(from);
    }
    return rc;
  }
  int Unlink(const char* path) override {
    const int rc = PosixStoreIO().Unlink(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == 0) {
      Log({JournalOp::kUnlink, path});
      m_size.erase(path);
    }
    return rc;
  }
  int RemoveDir(const char* path) override {
    const int rc = PosixStoreIO().RemoveDir(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == 0) Log({JournalOp::kRmdir, path});
    return rc;
  }
  int MakeDir(const char* path, unsigned mode) override {
    const int rc = PosixStoreIO().MakeDir(path, mode);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == 0) Log({JournalOp::kMkdir, path});
    return rc;
  }
  int SyncDir(const char* path) override { return PosixStoreIO().SyncDir(path); }

 private:
  struct Fd {
    std::string path;
    bool append;
    size_t pos;
  };
  int Synced(int fd, int rc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_fds.find(fd);
    if (rc == 0 && it != m_fds.end()) Log({JournalOp::kSync, it->second.path});
    return rc;
  }
  void Log(const JournalOp& op) { m_ops.push_back(op); }

  std::mutex m_mutex;
  std::vector<JournalOp> m_ops;
  std::map<int, Fd> m_fds;
  std::map<std::string, size_t> m_size;
};

// One file of a crash image: what is durable and the changes after it.
struct ImageFile {
  std::string durable;
  std::vector<const JournalOp*> pending;
};

void Apply(std::string& content, const JournalOp& op) {
  if (op.kind == JournalOp::kTruncate) {
    content.resize(op.length);
    return;
  }
  if (content.size() < op.offset + op.data.size()) content.resize(op.offset + op.data.size());
  content.replace(op.offset, op.data.size(), op.data);
}

// The files and folders under prefix that a power cut after ops[0, cut)
// could leave.
void BuildImage(const std::vector<JournalOp>& ops, size_t cut, const std::string& prefix, std::mt19937& rng,
                std::map<std::string, std::string>& files, std::set<std::string>& dirs) {
  std::map<std::string, ImageFile> state;
  for (size_t i = 0; i < cut; ++i) {
    const JournalOp& op = ops[i];
    switch (op.kind) {
      case JournalOp::kCreate: state[op.path] = ImageFile(); break;
      case JournalOp::kWrite:
      case JournalOp::kTruncate: state[op.path].pending.push_back(&op); break;
      case JournalOp::kSync: {
        ImageFile& f = state[op.path];
        for (const JournalOp* p : f.pending) Apply(f.durable, *p);
        f.pending.clear();
        break;
      }
      case JournalOp::kRename:
        state[op.to] = state[op.path];
        state.erase(op.path);
        break;
      case JournalOp::kUnlink: state.erase(op.path); break;
      case JournalOp::kMkdir: dirs.insert(op.path); break;
      case JournalOp::kRmdir: dirs.erase(op.path); break;
    }
  }
  for (auto& entry : state) {
    if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
    ImageFile& f = entry.second;
    std::string content = f.durable;
    const size_t keep = f.pending.empty() ? 0 : rng() % (f.pending.size() + 1);
    for (size_t k = 0; k < keep; ++k) Apply(content, *f.pending[k]);
    // The size of the next write may be on disk before its data.
    if (keep < f.pending.size() && f.pending[keep]->kind == JournalOp::kWrite && rng() % 4 == 0) {
      const JournalOp& next = *f.pending[keep];
      if (content.size() < next.offset + next.data.size()) content.resize(next.offset + next.data.size(), '\0');
    }
    files[entry.first.substr(prefix.size())] = content;
  }
}

TEST(RecordPowerLossTest, CrashImagesRepairToACheckedStore) {
  const int images = std::max(1, atoi(getenv("VIGIL_POWERLOSS_IMAGES") ? getenv("VIGIL_POWERLOSS_IMAGES") : "30"));
  CScopedTimeZone tz(kZoneWithDst);
  vigiltest::CTestRoot root;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  const std::string scheduleIni = root.Path("/etc/nvr/schedule.ini");
  std::string oldSchedule;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    oldSchedule += "[Camera0" + std::to_string(ch + 1) + "]\n<DaySchedule>\n<Type>Day</Type>\n";
    oldSchedule += ch % 3 == 0 ? "<Slice>00:00-00:01=E::B00012I00:0,3,2</Slice>\n<Slice>00:01-24:00=A:::0,5,5</Slice>\n"
                               : "<Slice>00:00-24:00=A:::0,5,5</Slice>\n";
    oldSchedule += "</DaySchedule>\n";
  }
  vigiltest::WriteFile(scheduleIni, oldSchedule);
  vigiltest::WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Schedule\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/iobox.ini"),
                       "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c26\nDeviceID=12\n");
  g_statInfo.g_IOBOXDeviceID[0] = 12;
  g_InputPinEnable[MAX_NUM_OF_IPCAM] = 1;

  // The recording run: 23:59:00 to 00:02:00, 200 ms frames.
  std::vector<JournalOp> ops;
  std::string newSchedule;
  {
    CQvManualClock clock(100000, static_cast<int64_t>(LocalTime(2010, 3, 4, 23, 59, 0)) * 1000000000LL);
    CQvClockOverride useClock(&clock);
    CJournalStoreIO journal;
    CRecordFileManager m;
    g_pRecordFileManager = &m;
    Scheduler s;
    s.Start();
    uint32_t seq = 0;
    for (int frame = 0; frame < 900; ++frame, ++seq) {
      if (frame % 10 == 0) {
        s.Update();
        m.HandleChangeDate(QvWallSeconds(), 0);
        g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = (frame / 10) % 7 == 3 ? 1 : 0;
      }
      if (frame == 450) {
        // The schedule page saves a new schedule.ini mid-run.
        ScheduleIniFile f(scheduleIni.c_str());
        ScheduleData d;
        d.daySched = {QvString("<Slice>00:00-24:00=A:::1,5,5</Slice>")};
        f.setScheduleData(1, d);
        ASSERT_TRUE(f.save());
        newSchedule = vigiltest::ReadFile(scheduleIni);
        s.LoadSchedFile();
      }
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        const PacketType type = (frame + ch) % 10 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P;
        SyntheticPacket p = MakePacket(ch, seq, type, 200, 150 + 40 * ch);
        m.HandlePacket(ch, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), type, FALSE, 0);
      }
      clock.Advance(200);
    }
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) m.TempStore(ch).JoinCopies();
    m.StopAll();
    g_pRecordFileManager = nullptr;
    ops = journal.Ops();
  }
  g_statInfo.g_IOBOXDeviceID[0] = 0;
  g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0;
  g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  ASSERT_GT(ops.size(), 300u);
  ASSERT_NE(oldSchedule, newSchedule);

  std::mt19937 rng(7);
  CQvManualClock later(100000, static_cast<int64_t>(LocalTime(2010, 3, 5, 0, 5, 0)) * 1000000000LL);
  CQvClockOverride useLater(&later);
  for (int image = 0; image < images; ++image) {
    const size_t cut = image == images - 1 ? ops.size() : 1 + rng() % ops.size();
    SCOPED_TRACE("image " + std::to_string(image) + ", cut after " + std::to_string(cut) + " of " +
                 std::to_string(ops.size()));
    std::map<std::string, std::string> files;
    std::set<std::string> dirs;
    BuildImage(ops, cut, store + "/", rng, files, dirs);
    std::map<std::string, std::string> etc;
    std::set<std::string> etcDirs;
    std::mt19937 same(rng());
    BuildImage(ops, cut, root.Path("/etc/nvr/"), same, etc, etcDirs);
    // schedule.ini is the old file or the new one, never anything else.
    const std::string schedule = etc.count("schedule.ini") ? etc["schedule.ini"] : oldSchedule;
    EXPECT_TRUE(schedule == oldSchedule || schedule == newSchedule) << schedule.size() << " bytes";
    // The image on a fresh volume.
    const std::string volume = root.MakeVolume();
    root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", volume);
    for (const std::string& d : dirs) {
      if (d.compare(0, store.size() + 1, store + "/") == 0)
        vigiltest::MakeDirs(volume + "/" + d.substr(store.size() + 1));
    }
    for (const auto& f : files) {
      const std::string path = volume + "/" + f.first;
      vigiltest::MakeDirs(path.substr(0, path.rfind('/')));
      ASSERT_TRUE(vigiltest::WriteFile(path, f.second));
    }
    // Before repair: every day index line that readers take names a whole file.
    for (const std::string& day : SortedNames(store)) {
      for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
        std::vector<RcdEntry> lines;
        ReadDayIndex((store + "/" + day + "/" + ChannelFolderName(ch).c_str() + ".rcd").c_str(), lines);
        for (const RcdEntry& e : lines) {
          std::vector<std::string> findings;
          EXPECT_TRUE(CheckRecordFile((store + "/" + day + "/" + e.RelativePath()).c_str(), findings)) << findings[0];
        }
      }
    }
    {
      CRecordFileManager repair;
      repair.HandleConsistency();
    }
    std::vector<std::string> findings;
    RecordCheckOptions o;
    o.orphans = true;
    EXPECT_TRUE(CheckRecordStore(store.c_str(), o, findings)) << findings.size() << " " << findings[0];
    // (What a recovered orphan holds past its durable part is not checked:
    // a packet whose header reached the disk before its payload reads whole.)
    std::vector<std::string> temp;
    QvListDir((store + "/TempData").c_str(), temp);
    EXPECT_TRUE(temp.empty());
  }
}

}  // namespace
