#include "record/RecordFileReader.h"

#include <cstdio>
#include <cstring>

#include "base/StoreFileIO_linux.h"
#include "core/IPCamConstLite.h"
#include "record/QvFileStream.h"

namespace {

constexpr DWORD kVivoHeaderSize = 40;

}  // namespace

BOOL ScanRecordFile(const char* path, RecordFileScan& scan, qv::MD5_CTX* ctx) {
  scan = RecordFileScan();
  CQvFileStream stream;
  if (!stream.Open(path)) return FALSE;
  scan.fileSize = stream.GetFileSize();
  int got = 0;
  if (!stream.Read(scan.header, kRecordHeaderSize, got)) return FALSE;
  scan.headerWhole = true;
  scan.knownTag = IsRecordFileTag(scan.header);
  const bool vivo = memcmp(scan.header, "VIVO", 4) == 0;
  const DWORD headerSize = vivo ? kVivoHeaderSize : static_cast<DWORD>(kPacketHeaderSize);
  if (ctx) qv::MD5::MD5Update(ctx, scan.header, kRecordHeaderSize);
  DWORD pos = kRecordHeaderSize;
  std::vector<BYTE> data;
  for (;;) {
    BYTE head[kVivoHeaderSize];
    if (scan.fileSize - pos < headerSize) break;
    if (!stream.Read(head, static_cast<int>(headerSize), got)) break;
    if (RecordReadWord(head) != ZYLO_PACKET_TAG) {
      scan.marker = RecordReadDword(head) == kTailEndMark;
      break;
    }
    RecordPacketInfo p;
    p.pos = pos;
    p.type = RecordReadWord(head + 2);
    p.time_stamp = RecordReadDword(head + 4);
    p.size = vivo ? RecordReadDword(head + 8) + RecordReadDword(head + 12) : RecordReadDword(head + 8);
    p.headerSize = headerSize;
    if (static_cast<unsigned long long>(p.size) > scan.fileSize - pos - headerSize) break;  // cut off
    if (ctx) {
      qv::MD5::MD5Update(ctx, head, headerSize);
      data.resize(p.size);
      if (p.size > 0 && !stream.Read(data.data(), static_cast<int>(p.size), got)) break;
      qv::MD5::MD5Update(ctx, data.data(), p.size);
    } else if (p.size > 0 && !stream.Bypass(static_cast<int>(p.size), got)) {
      break;
    }
    scan.packets.push_back(p);
    pos += headerSize + p.size;
  }
  scan.packetsEnd = pos;
  return TRUE;
}

BOOL ReadRecordPacket(FILE* file, const RecordPacketInfo& packet, std::vector<BYTE>& bytes) {
  bytes.resize(packet.headerSize + packet.size);
  if (file == nullptr || fseeko(file, packet.pos, SEEK_SET) != 0) return FALSE;
  return fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? TRUE : FALSE;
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
