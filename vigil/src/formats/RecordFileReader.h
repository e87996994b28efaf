// Readers of record files for whoever plays, checks or repairs them: the
// packet walk from the front and the tail loaded both ways.
//
// A file's packets are walked from offset 64 by the checker's rules of
// formats/RecordPacketWalker.h: a 12-byte ZyloPacketHeader (40-byte for
// "VIVO" files, whose size is their offset + bitstream_size fields), then
// its data; the walk ends where fewer bytes than a header remain, the tag
// is not FF 01 (the tail's marker reads as FF FF), or a packet's data runs
// past the end of the file (a file cut off).
//
// No state: any thread may call these. Files are opened read-only.
#pragma once

#include <string>
#include <vector>

#include "base/QvMD5.h"
#include "base/Types.h"
#include "formats/QvFileTail.h"
#include "formats/RecordFormat.h"

// One packet as the walk found it.
struct RecordPacketInfo {
  DWORD pos;         // offset of its header in the file
  WORD type;         // PacketType
  DWORD time_stamp;  // ms since the previous video packet
  DWORD size;        // bytes after its header
  DWORD headerSize;  // 12, or 40 in "VIVO" files
};

// The packet header at head (headerSize bytes: 12, or 40 in "VIVO" files)
// read as a packet at pos; the tag is not looked at. A VIVO size beyond 32
// bits reads as 0xFFFFFFFF, past any file, so it never wraps to a small one.
RecordPacketInfo DecodeRecordPacketHeader(const BYTE* head, DWORD headerSize, DWORD pos);
constexpr DWORD kVivoPacketHeaderSize = 40;

struct RecordFileScan {
  BYTE header[kRecordHeaderSize] = {0};
  bool headerWhole = false;  // the file holds 64 header bytes
  bool knownTag = false;     // the header's tag is one of the record tags
  std::vector<RecordPacketInfo> packets;
  DWORD packetsEnd = 0;  // offset just after the last whole packet
  DWORD fileSize = 0;
  bool marker = false;  // FF FF FF FF stands at packetsEnd
};

// Walks the packets of path. With ctx (started by the caller), the header
// and every whole packet are fed to the digest in file order. FALSE when the
// file cannot be read or holds less than its header.
BOOL ScanRecordFile(const char* path, RecordFileScan& scan, qv::MD5_CTX* ctx = nullptr);

// A byte range [begin, end) of a file.
struct RecordByteRange {
  DWORD begin;
  DWORD end;
};

// The walk of a damaged file (a bad sector, blocks written out of order
// before a power cut). Where ScanRecordFile stops at something that cannot be
// a packet header, this one looks for the next offset at which a packet
// header's size leads to another header, the tail's marker or the end of the
// file, and walks on from there. scan.packets holds the packets of every run
// in file order (their offsets are those of the damaged file); gaps the byte
// ranges skipped between runs. scan.packetsEnd is the end of the last whole
// packet; what follows it is a torn last packet, zeros, a tail (scan.marker),
// or bytes nothing could be found in, which tailGap names (empty when none).
BOOL ScanRecordFileResync(const char* path, RecordFileScan& scan, std::vector<RecordByteRange>& gaps,
                          RecordByteRange& tailGap);

// The index a file's packets call for: each I-frame from the first, with the
// video time summed since the first I-frame.
std::vector<IFrameInfo> BuildIFrameIndex(const RecordFileScan& scan);
// The video time of the scanned packets after the first I-frame, in ms.
DWORD ScanVideoTime(const RecordFileScan& scan);

// Whether the packet at pos of an open file (its header headerSize bytes)
// is an H.264 slice after its picture's first (formats/H264SliceStart.h).
// Each slice of a key picture is an I-frame packet of its own, and the
// I-frame index names them all; decoding can begin only at the first.
bool IsLaterSlicePacket(FILE* file, DWORD pos, DWORD headerSize);
// The packet that begins the picture of scan's packet i, walked back over
// the later slices (and any audio between them); i itself where the file
// (open as file) is not "H264" or packet i begins its picture. A key
// picture's later slice walks back over slices of key pictures only: where
// its first slice is missing, the answer is the previous key picture's
// first slice, never a P picture's.
size_t PictureStartPacket(FILE* file, const RecordFileScan& scan, size_t i);

// Reads the bytes of one packet (its header and data) from an open file.
BOOL ReadRecordPacket(FILE* file, const RecordPacketInfo& packet, std::vector<BYTE>& bytes);

// The tail of a scanned file loaded forward (from just after the marker,
// file order: Decrypt applies) into tail. FALSE without a marker or when the
// load fails.
BOOL LoadTailForward(const char* path, const RecordFileScan& scan, CQvFileTail& tail);
// The tail loaded backward from the end of the file into tail.
BOOL LoadTailBackward(const char* path, CQvFileTail& tail);

// Whether the file's digest checks: the digest over the header and packets
// (scan ctx), finished over the forward-loaded tail.
BOOL CheckRecordDigest(const char* path);
