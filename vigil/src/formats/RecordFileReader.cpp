#include "formats/RecordFileReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/StoreFileIO_linux.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/QvFileStream.h"
#include "formats/RecordPacketWalker.h"

namespace {

constexpr DWORD kVivoHeaderSize = kVivoPacketHeaderSize;

}  // namespace

RecordPacketInfo DecodeRecordPacketHeader(const BYTE* head, DWORD headerSize, DWORD pos) {
  RecordPacketInfo p;
  p.pos = pos;
  p.type = RecordReadWord(head + 2);
  p.time_stamp = RecordReadDword(head + 4);
  if (headerSize == kVivoHeaderSize) {
    // The size is the payload's offset in the packet plus its length.
    const uint64_t n = static_cast<uint64_t>(RecordReadDword(head + 12)) + RecordReadDword(head + 8);
    p.size = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(n);
  } else {
    p.size = RecordReadDword(head + 8);
  }
  p.headerSize = headerSize;
  return p;
}

BOOL ScanRecordFile(const char* path, RecordFileScan& scan, qv::MD5_CTX* ctx) {
  scan = RecordFileScan();
  FILE* file = QvOpenForReading(path, scan.fileSize);
  if (file == nullptr) return FALSE;
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  if (fread(scan.header, 1, kRecordHeaderSize, file) != static_cast<size_t>(kRecordHeaderSize)) return FALSE;
  scan.headerWhole = true;
  scan.knownTag = IsRecordFileTag(scan.header);
  const bool vivo = memcmp(scan.header, "VIVO", 4) == 0;
  const DWORD headerSize = vivo ? kVivoHeaderSize : static_cast<DWORD>(kPacketHeaderSize);
  if (ctx) qv::MD5::MD5Update(ctx, scan.header, kRecordHeaderSize);
  CRecordPacketWalker walk(file, kRecordHeaderSize, headerSize, kCheckerWalk, scan.fileSize);
  std::vector<BYTE> data;
  BYTE head[kVivoHeaderSize];
  RecordPacketInfo p;
  for (;;) {
    const RecordStep step = walk.Next(head, p);
    if (step == RecordStep::kTailMark || step == RecordStep::kOtherTag) {
      scan.marker = RecordReadDword(head) == kTailEndMark;
    }
    if (step != RecordStep::kPacket) break;
    if (ctx) {
      qv::MD5::MD5Update(ctx, head, headerSize);
      data.resize(p.size);
      if (!walk.ReadData(data.data())) break;
      qv::MD5::MD5Update(ctx, data.data(), p.size);
    } else if (!walk.SkipData()) {
      break;
    }
    scan.packets.push_back(p);
  }
  scan.packetsEnd = walk.Pos();
  return TRUE;
}

BOOL ReadRecordPacket(FILE* file, const RecordPacketInfo& packet, std::vector<BYTE>& bytes) {
  bytes.resize(packet.headerSize + packet.size);
  if (file == nullptr || fseeko(file, packet.pos, SEEK_SET) != 0) return FALSE;
  return fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? TRUE : FALSE;
}

bool IsLaterSlicePacket(FILE* file, DWORD pos, DWORD headerSize) {
  // A slice header's first_mb_in_slice lies within the first bytes, past
  // any parameter sets in front of it.
  BYTE head[256 + kVivoHeaderSize];
  if (file == nullptr || headerSize > kVivoHeaderSize || fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0) {
    return false;
  }
  const size_t got = fread(head, 1, sizeof head, file);
  if (got <= headerSize + 8) return false;
  const size_t payload = std::min<size_t>(got - headerSize, DecodeRecordPacketHeader(head, headerSize, pos).size);
  return H264FirstSliceStart(head + headerSize, static_cast<int>(payload)) == H264SliceStart::kLaterSlice;
}

size_t PictureStartPacket(FILE* file, const RecordFileScan& scan, size_t i) {
  if (memcmp(scan.header, "H264", 4) != 0 || i >= scan.packets.size()) return i;
  const auto type = [&](size_t k) { return scan.packets[k].type; };
  size_t at = i;
  while (at > 0 && IsLaterSlicePacket(file, scan.packets[at].pos, scan.packets[at].headerSize)) {
    size_t before = at - 1;
    while (before > 0 && !IsVideoPacketType(type(before))) --before;
    if (!IsVideoPacketType(type(before))) break;
    if (IsIFramePacketType(type(at)) && !IsIFramePacketType(type(before))) {
      // The key picture lost its first slice on the way: a cut begun in
      // the picture before it would begin at a P picture, so it begins at
      // the previous key picture.
      while (before > 0 && !IsIFramePacketType(type(before))) --before;
      if (!IsIFramePacketType(type(before))) break;
    }
    at = before;
  }
  return at;
}

BOOL LoadTailForward(const char* path, const RecordFileScan& scan, CQvFileTail& tail) {
  tail.Clear();
  if (!scan.marker) return FALSE;
  CQvFileStream stream;
  int skipped = 0;
  if (!stream.Open(path) || !stream.Bypass(static_cast<int>(scan.packetsEnd) + 4, skipped)) return FALSE;
  return tail.Push(&stream, TRUE);
}

BOOL LoadTailBackward(const char* path, CQvFileTail& tail) {
  tail.Clear();
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return FALSE;
  const BOOL ok = tail.PushFromFileEnd(f, TRUE);
  fclose(f);
  return ok;
}

BOOL CheckRecordDigest(const char* path) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  RecordFileScan scan;
  CQvFileTail tail;
  if (!ScanRecordFile(path, scan, &ctx) || !LoadTailForward(path, scan, tail)) return FALSE;
  return tail.Decrypt(&ctx);
}

std::vector<IFrameInfo> BuildIFrameIndex(const RecordFileScan& scan) {
  std::vector<IFrameInfo> index;
  DWORD t = 0;
  bool begun = false;
  for (const RecordPacketInfo& p : scan.packets) {
    if (begun && IsVideoPacketType(p.type)) t += p.time_stamp;
    if (IsIFramePacketType(p.type)) {
      begun = true;
      index.push_back(IFrameInfo{p.pos, t});
    }
  }
  return index;
}

DWORD ScanVideoTime(const RecordFileScan& scan) {
  DWORD t = 0;
  bool begun = false;
  for (const RecordPacketInfo& p : scan.packets) {
    if (begun && IsVideoPacketType(p.type)) t += p.time_stamp;
    if (IsIFramePacketType(p.type)) begun = true;
  }
  return t;
}

namespace {

// Random-access reads of one file for the resynchronising walk.
class CFileReader {
 public:
  explicit CFileReader(const char* path) : m_file(fopen(path, "rb")) {}
  ~CFileReader() {
    if (m_file) fclose(m_file);
  }
  bool IsOpen() const { return m_file != nullptr; }
  bool Read(DWORD pos, void* data, size_t n) { return Seek(pos) && fread(data, 1, n, m_file) == n; }
  bool Seek(DWORD pos) { return fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) == 0; }
  FILE* File() const { return m_file; }

 private:
  FILE* m_file;
};

struct Walk {
  CFileReader& file;
  DWORD fileSize;
  DWORD headerSize;

  // The packet whose header stands at pos, when the checker's walk would
  // take it there.
  bool PacketAt(DWORD pos, RecordPacketInfo& p) {
    BYTE head[kVivoHeaderSize];
    if (pos > fileSize || !file.Seek(pos)) return false;
    CRecordPacketWalker walk(file.File(), pos, headerSize, kCheckerWalk, fileSize);
    return walk.Next(head, p) == RecordStep::kPacket;
  }
  bool MarkerAt(DWORD pos) {
    BYTE m[4];
    return fileSize - pos >= 4 && file.Read(pos, m, 4) && RecordReadDword(m) == kTailEndMark;
  }
  // A place to go on from: a packet that leads to another packet, the
  // marker or the end of the file.
  bool Anchor(DWORD pos) {
    RecordPacketInfo p, next;
    if (!PacketAt(pos, p)) return false;
    const DWORD after = pos + headerSize + p.size;
    return after == fileSize || PacketAt(after, next) || MarkerAt(after);
  }
  // The first anchor after from, or fileSize when there is none.
  DWORD NextAnchor(DWORD from) {
    constexpr size_t kChunk = 64 * 1024;
    std::vector<BYTE> buf(kChunk + 1);
    for (DWORD at = from; at + 1 < fileSize; at += kChunk) {
      const size_t n = std::min<size_t>(kChunk + 1, fileSize - at);
      if (!file.Read(at, buf.data(), n)) break;
      for (size_t i = 0; i + 1 < n; ++i) {
        if (buf[i] == (ZYLO_PACKET_TAG & 0xFF) && buf[i + 1] == (ZYLO_PACKET_TAG >> 8) &&
            Anchor(at + static_cast<DWORD>(i))) {
          return at + static_cast<DWORD>(i);
        }
      }
    }
    return fileSize;
  }
  bool AllZero(DWORD from, DWORD to) {
    BYTE buf[4096];
    for (DWORD at = from; at < to;) {
      const size_t n = std::min<size_t>(sizeof(buf), to - at);
      if (!file.Read(at, buf, n)) return false;
      for (size_t i = 0; i < n; ++i) {
        if (buf[i] != 0) return false;
      }
      at += static_cast<DWORD>(n);
    }
    return true;
  }
};

}  // namespace

BOOL ScanRecordFileResync(const char* path, RecordFileScan& scan, std::vector<RecordByteRange>& gaps,
                          RecordByteRange& tailGap) {
  scan = RecordFileScan();
  gaps.clear();
  tailGap = RecordByteRange{0, 0};
  CFileReader file(path);
  const long long size = QvFileSize(path);
  if (!file.IsOpen() || size < kRecordHeaderSize || size > 0xFFFFFFFFLL) return FALSE;
  if (!file.Read(0, scan.header, kRecordHeaderSize)) return FALSE;
  scan.fileSize = static_cast<DWORD>(size);
  scan.headerWhole = true;
  scan.knownTag = IsRecordFileTag(scan.header);
  const bool vivo = memcmp(scan.header, "VIVO", 4) == 0;
  Walk walk{file, scan.fileSize, vivo ? kVivoHeaderSize : static_cast<DWORD>(kPacketHeaderSize)};
  DWORD pos = kRecordHeaderSize;
  for (;;) {
    RecordPacketInfo p;
    if (walk.PacketAt(pos, p)) {
      scan.packets.push_back(p);
      pos += walk.headerSize + p.size;
      continue;
    }
    scan.packetsEnd = pos;
    if (pos >= scan.fileSize || walk.MarkerAt(pos)) {
      scan.marker = pos < scan.fileSize;
      return TRUE;
    }
    const DWORD next = walk.NextAnchor(pos + 1);
    if (next >= scan.fileSize) {
      // A torn last packet (its header whole, its data cut) or zeros are
      // the ordinary end of a file cut off; anything else is kept aside.
      BYTE head[4];
      const bool torn = file.Read(pos, head, std::min<size_t>(4, scan.fileSize - pos)) && scan.fileSize - pos >= 2 &&
                        RecordReadWord(head) == ZYLO_PACKET_TAG;
      if (!torn && !walk.AllZero(pos, scan.fileSize)) tailGap = RecordByteRange{pos, scan.fileSize};
      return TRUE;
    }
    gaps.push_back(RecordByteRange{pos, next});
    pos = next;
  }
}
