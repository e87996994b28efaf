#include "record/RecordFileManager.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/QvLogD.h"
#include "core/SystemLog.h"

namespace {

long DateNumber(const CDateTime& t) { return t.GetYear() * 10000L + t.GetMonth() * 100L + t.GetDay(); }

}  // namespace

CRecordFileManager::CRecordFileManager() : m_currentDate(0), m_pSystemLog(nullptr) {
  for (auto& started : m_started) started.store(false);
}

CRecordFileManager::~CRecordFileManager() {
  CQvAutoLock lock(&m_csSystemLog);
  delete m_pSystemLog;
}

void CRecordFileManager::HandleConsistency() { DaemonTrace("record store stand-in: consistency"); }

BOOL CRecordFileManager::GetCurrentRecordingFolder(QvString& folder) {
  QvString root = QvRootPath(VIDEODATA_PATH[0]);
  if (!IsDir(root.c_str())) return FALSE;
  folder = root;
  return TRUE;
}

QvString CRecordFileManager::TodayFolder(BOOL create) {
  QvString root;
  if (!GetCurrentRecordingFolder(root)) return QvString();
  CDateTime now = CDateTime::GetPresentTime();
  QvString folder;
  folder.Format("%s/%04d%02d%02d", root.c_str(), now.GetYear(), now.GetMonth(), now.GetDay());
  if (create) QvMakeDir(folder.c_str(), 0777);
  return folder;
}

BOOL CRecordFileManager::ConnectSystemLogDB() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return FALSE;
  m_currentDate = DateNumber(CDateTime::GetPresentTime());
  QvString file = folder + "/SystemLog.db";
  CQvAutoLock lock(&m_csSystemLog);
  if (m_pSystemLog == nullptr) m_pSystemLog = new CSystemLog;
  return m_pSystemLog->OpenConnection(file.c_str(), nullptr);
}

void CRecordFileManager::NotifyDBChangeFolder() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  QvString file = folder + "/SystemLog.db";
  CQvAutoLock lock(&m_csSystemLog);
  if (m_pSystemLog != nullptr && m_pSystemLog->IsTheSameDBFile(file)) return;
  CSystemLog* log = new CSystemLog;
  log->OpenConnection(file.c_str(), nullptr);
  delete m_pSystemLog;
  m_pSystemLog = log;
}

void CRecordFileManager::NotifyQvLogDChangeFolder() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  if (g_pSystemLogd) g_pSystemLogd->HandleChangeFolder(folder.c_str());
  if (g_pEventLogd) g_pEventLogd->HandleChangeFolder(folder.c_str());
}

BOOL CRecordFileManager::InsertBackup(const char* detail, CDateTime time) {
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertBackup(detail, time) : FALSE;
}

BOOL CRecordFileManager::InsertExportVideo(const char* detail, CDateTime time) {
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertExportVideo(detail, time) : FALSE;
}

BOOL CRecordFileManager::Start(unsigned long ch, int, int) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  m_started[ch].store(true);
  DaemonTrace("record store stand-in: recording on channel %lu", ch);
  return TRUE;
}

BOOL CRecordFileManager::Stop(unsigned long ch) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  if (m_started[ch].exchange(false)) DaemonTrace("record store stand-in: recording off on channel %lu", ch);
  return TRUE;
}

BOOL CRecordFileManager::IsStarted(int ch) {
  return IsCameraChannel(ch) && m_started[ch].load();
}

BOOL CRecordFileManager::ConnectLost(unsigned long ch) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  g_RecordingStatus[ch].store(kRECORDING_STATUS_NONE);
  {
    // The next packet of the channel starts a new file at an I-frame.
    CQvAutoLock lock(&m_csChannel[ch]);
    m_channel[ch].fileOpen = false;
  }
  DaemonTrace("record store stand-in: connection lost on channel %lu", ch);
  return TRUE;
}

void CRecordFileManager::StopAll() {
  for (auto& started : m_started) started.store(false);
  DaemonTrace("record store stand-in: all recording off");
}

ScheduleOperation CRecordFileManager::GetCurrOperation(unsigned long) { return kSCHEDULE_OPERATION_NONE; }

void CRecordFileManager::HandleChangeDate(long seconds, unsigned short) {
  long date = DateNumber(CDateTime(static_cast<time_t>(seconds)));
  if (date == m_currentDate) return;
  m_currentDate = date;
  DaemonTrace("record store stand-in: day change to %ld", date);
  NotifyQvLogDChangeFolder();
  NotifyDBChangeFolder();
}

void CRecordFileManager::HandleRecycle(long) {}

BOOL CRecordFileManager::GetDiskAbnormalStatusFromz2orizez() {
  // The storage event daemon's flags: a flag file with its companion.
  auto exists = [](const char* path) {
    FILE* f = fopen(QvRootPath(path).c_str(), "r");
    if (f) fclose(f);
    return f != nullptr;
  };
  auto flagged = [&](const char* flag, const char* companion) { return exists(flag) && exists(companion); };
  return flagged("/tmp/flag_disk_timeout", "/tmp/disk_timeout") || flagged("/tmp/flag_disk_error", "/tmp/disk_error");
}

namespace {

bool IsStreamTag(const char* tag) {
  return memcmp(tag, "QVM4", 4) == 0 || memcmp(tag, "QVMJ", 4) == 0 || memcmp(tag, "M4NP", 4) == 0;
}

constexpr int kNameOffset = 16;
constexpr int kNameMax = 46;
constexpr int kNameNul = 62;
constexpr int kMarkOffset = 63;

}  // namespace

void CRecordFileManager::SetFileHeader(unsigned long channel, BYTE* header, int length) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM) || !header || length <= 0) return;
  CQvAutoLock lock(&m_csChannel[channel]);
  if (PacketProbe probe = m_probe.load()) probe(static_cast<long>(channel), m_probeContext.load());
  ChannelRecord& rec = m_channel[channel];
  if (length >= 4) {
    const char* tag = reinterpret_cast<const char*>(header);
    if (IsStreamTag(tag) && IsStreamTag(rec.prevTag) && memcmp(tag, rec.prevTag, 4) != 0) rec.newFileWanted = true;
    memcpy(rec.prevTag, tag, 4);
  }
  if (length > kMarkOffset) {
    const QvString name = g_CameraName.Get(static_cast<int>(channel));
    memset(header + kNameOffset, 0, kNameNul + 1 - kNameOffset);
    memcpy(header + kNameOffset, name.c_str(), std::min<size_t>(name.size(), kNameMax));
    header[kMarkOffset] = 'N';
  }
  rec.header.assign(header, header + length);
  ++rec.headerCount;
}

void CRecordFileManager::HandlePacket(long channel, BYTE* header, int headerLength, BYTE* payload,
                                      int payloadLength, PacketType type, BOOL isAudio, DWORD) {
  if (!IsCameraChannel(channel)) return;
  CQvAutoLock lock(&m_csChannel[channel]);
  if (PacketProbe probe = m_probe.load()) probe(channel, m_probeContext.load());
  if (!m_started[channel].load()) return;
  g_RecordingStatus[channel].store(kRECORDING_STATUS_RECORDING);
  ChannelRecord& rec = m_channel[channel];
  const bool audio = !IsVideoPacketType(type);
  if (IsIFramePacketType(type) && (rec.newFileWanted || !rec.fileOpen)) {
    rec.fileOpen = true;
    rec.newFileWanted = false;
    ++rec.fileCount;
  }
  if (!rec.fileOpen) return;
  CRecordedPacket packet;
  packet.type = type;
  packet.isAudio = audio || isAudio;
  packet.headerLength = headerLength;
  if (header && headerLength > 0) packet.bytes.assign(header, header + headerLength);
  if (payload && payloadLength > 0) packet.bytes.insert(packet.bytes.end(), payload, payload + payloadLength);
  if (rec.packets.size() >= kMaxKeptPackets) rec.packets.pop_front();
  rec.packets.push_back(std::move(packet));
}

void CRecordFileManager::SetPacketProbe(PacketProbe probe, void* context) {
  m_probeContext.store(context);
  m_probe.store(probe);
}

std::vector<BYTE> CRecordFileManager::GetFileHeader(unsigned long channel) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return {};
  CQvAutoLock lock(&m_csChannel[channel]);
  return m_channel[channel].header;
}

std::vector<CRecordedPacket> CRecordFileManager::GetPackets(unsigned long channel) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return {};
  CQvAutoLock lock(&m_csChannel[channel]);
  return std::vector<CRecordedPacket>(m_channel[channel].packets.begin(), m_channel[channel].packets.end());
}

int CRecordFileManager::GetFileCount(unsigned long channel) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return 0;
  CQvAutoLock lock(&m_csChannel[channel]);
  return m_channel[channel].fileCount;
}

int CRecordFileManager::GetHeaderCount(unsigned long channel) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return 0;
  CQvAutoLock lock(&m_csChannel[channel]);
  return m_channel[channel].headerCount;
}

BOOL CRecordFileManager::IsChannelLocked(unsigned long channel) {
  if (channel >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  return !m_csChannel[channel].Lockable();
}
