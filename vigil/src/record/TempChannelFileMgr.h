// The pre-alarm store of one channel recording on events: finished groups
// of pictures go into two temporary files under "<root>/TempData" that take
// turns (a switch once one holds more than 179999 ms); when an event begins,
// the video of the wanted span before it is handed to a copy thread, which
// writes it as a record file of its own with its index line.
//
// Temporary files are "T%05uS%05u.dat": the channel, then a number counting
// hand-overs (2 x hand-over + place in the pair, modulo 100000), so the
// store never writes a file that a running copy still reads.
//
// Threads: every CTempChannelFileMgr operation runs under the channel's
// lock of the record file manager (a channel writer or the scheduler). A copy
// thread owns its job; the store fills it only after joining the slot's
// previous copy, which is never cancelled.
#pragma once

#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "formats/RecordFormat.h"
#include "record/RecordingHelper.h"

class CRecordFileManager;
struct RecordFile;

// One temporary file.
struct TempChannelFile {
  time_t start_time = 0;  // wall-clock time of the file's first I-frame
  WORD start_time_ms = 0;
  int fd = -1;  // open for writing, or -1
  std::string fullPathName;
  int video_frame_captured = 0;
  int audio_frame_captured = 0;
  DWORD nFileSize = 0;                  // bytes in the file; 0: empty
  DWORD nTimeSpan = 0;                  // ms from the first I-frame to the end of the last block
  std::vector<IFrameInfo> IFrameArray;  // one entry per stored block
  void Clear();
};

// Writes one record file from ranges of the temporary files.
class CCopyTempFileThread : public CQvThread {
 public:
  struct Job {
    std::vector<IFrameInfo> index;  // in the record file's offsets and ms
    std::string src1;               // current temporary file (newer part)
    std::string src2;               // the other one (older part), may be empty
    DWORD start_pos = 0, write_size = 0, other_start_pos = 0, other_write_size = 0;
    std::vector<BYTE> header;
    QvString root;  // ending in "/"
    int channel = 0;
    RecordTime start, end;  // the file's computed start and end
    DWORD camId = kNoCameraID;
    CRecordFileManager* owner = nullptr;  // told when the day folder is free again
    QvString dayInUse;
  };
  // Bytes read and written per step of a copy.
  static constexpr size_t kChunk = 64 * 1024;

  CCopyTempFileThread();
  ~CCopyTempFileThread() override;
  // REQUIRES: no copy running (Join first).
  void SetJob(const Job& job) { m_job = job; }
  // Starts the copy.
  BOOL Start();
  // Waits, without limit, for the running copy to end and joins its thread.
  void Join();

 protected:
  DWORD ThreadProc() override;

 private:
  // Copies [pos, pos + size) of src packet by packet; false when it reads short.
  bool CopyRange(FILE* src, DWORD pos, DWORD size, class CRecordFileWriter& out);

  Job m_job;
  CQvEvent m_done{TRUE};
  bool m_started = false;
};

class CTempChannelFileMgr {
 public:
  static constexpr int kCopySlots = 5;
  // A temporary file switches once it holds more than this much video.
  static constexpr DWORD kTempFileSpanMs = 179999;

  CTempChannelFileMgr();
  virtual ~CTempChannelFileMgr();
  CTempChannelFileMgr(const CTempChannelFileMgr&) = delete;
  CTempChannelFileMgr& operator=(const CTempChannelFileMgr&) = delete;

  void SetChannelIndex(DWORD channel_index) { m_channel_index = channel_index; }
  void SetOwner(CRecordFileManager* owner) { m_owner = owner; }
  BOOL IsEmpty() const;
  // Appends the channel's finished block (stream header and packets).
  void WriteIBlock(RecordFile* pCF);
  // Hands the stored video reaching span ms before the block to a copy
  // thread. FALSE (files kept, no thread) without a record root or video.
  BOOL WriteOutRecordFile(RecordFile* pCF, DWORD span);
  BOOL ResetTempFile();
  void SwitchTempFile();
  // Waits for every running copy (tests, shut-down).
  void JoinCopies();

 private:
  QvString TempName(int index) const;
  void CloseFile(TempChannelFile& f, bool remove);

  DWORD m_channel_index;
  CRecordFileManager* m_owner;
  TempChannelFile m_tempChannel[2];
  int m_curr_temp_index;
  DWORD m_handOvers;
  CCopyTempFileThread m_aCopyTempThread[kCopySlots];
  int m_copy_thread_index;
};
