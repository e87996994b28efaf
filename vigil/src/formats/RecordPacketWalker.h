// The one walk over a record file's packets (the layout is in
// formats/RecordFormat.h), for the store's checker and repair and for the
// file sources of playback. Its users differ in what a damaged file means to
// them, so those rules are spelled out in RecordWalkRules rather than in
// each loop:
//
//                          checker (kCheckerWalk)   file sources
//   first packet           at 64                    after the stream header
//                                                   (12 or 64; for "VIVO"
//                                                   files not of file type
//                                                   2: 12)
//   size cap               none                     16 MiB (kOverCap)
//   data past the file end the walk ends before it  handed out (the read of
//                          (kCut)                   its data comes up short)
//
// Steps read one packet header at the file's position (the walker keeps no
// position of its own beyond counting what it read, so a caller may seek
// between walkers); ReadData or SkipData then passes over that packet's data.
//
// One walker belongs to one thread; it neither opens nor closes the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/Types.h"
#include "formats/RecordFileReader.h"

// What a step met.
enum class RecordStep {
  kPacket,    // a whole header with the packet tag FF 01
  kEnd,       // fewer bytes than a packet header were left
  kTailMark,  // the first word reads FF FF: where the tail's marker begins
  kOtherTag,  // a whole header with neither tag: damage
  kOverCap,   // a packet announcing more than maxPacketSize bytes of data
  kCut,       // a packet whose data runs past the end of the file
};

struct RecordWalkRules {
  // Bytes of stream header before the first packet (12 or 64).
  DWORD streamHeaderSize;
  // Whether a file whose file type (the u16 at 4) is not 2 has only the
  // 12-byte header (the "VIVO" sources' rule).
  bool shortUnlessType2;
  // A packet with more data than this is kOverCap, whether the file holds
  // it or not.
  DWORD maxPacketSize;
  // Whether a packet whose data the file does not hold is handed out as
  // kPacket (true) or ends the walk as kCut (false).
  bool passCutPacket;
};

// The store's checker: whole packets only, from 64, with no cap.
constexpr RecordWalkRules kCheckerWalk{64, false, 0xFFFFFFFFu, false};

class CRecordPacketWalker {
 public:
  // Walks file (open for reading) from its current position, at offset pos
  // of the file, with packet headers of headerSize bytes (12, or 40).
  // fileSize is where the file ends, for rules that end at a cut packet.
  CRecordPacketWalker(FILE* file, DWORD pos, DWORD headerSize, const RecordWalkRules& rules,
                      DWORD fileSize = 0xFFFFFFFF);
  CRecordPacketWalker(const CRecordPacketWalker&) = delete;
  CRecordPacketWalker& operator=(const CRecordPacketWalker&) = delete;

  // Where rules put the first packet of a file whose stream header begins
  // with header (at least 6 bytes).
  static DWORD FirstPacketPos(const BYTE* header, const RecordWalkRules& rules);

  // Reads the next packet header into head (headerSize bytes) and tells
  // what it is; p is the packet for kPacket, kOverCap and kCut. After any
  // other step than kPacket the walk cannot go on.
  RecordStep Next(BYTE* head, RecordPacketInfo& p);
  // The data of the packet Next handed out: read into data (p.size bytes;
  // false when the file has fewer), or passed over (a seek, which a packet
  // cut off does not make fail).
  bool ReadData(BYTE* data);
  bool SkipData();

  // The offset just after the last packet whose data was read or skipped
  // (where a walk that ended stopped).
  DWORD Pos() const { return m_pos; }

 private:
  FILE* m_file;
  DWORD m_pos;
  DWORD m_headerSize;
  RecordWalkRules m_rules;
  DWORD m_fileSize;  // for the cut rule alone
  DWORD m_size;      // data of the packet handed out
};
