// The authenticity stamp of saved images: a keyed MD5 digest of the whole
// stamped file (base/QvMD5.h, the recorder's keys), the capture time and a
// 48-byte label. A BMP keeps its bytes and gets the 78-byte block appended;
// a JPEG loses its end-of-image marker and gets an APP1 segment holding the
// block and a new end marker (84 bytes, the file grows by 82). The APP1
// length field is the writer's: the live viewer's snapshots write 16, the
// player's exports 78. The digest is taken with its own 16 bytes zero.
//
// The pieces (time text, label, digest over a buffer) serve other stamped
// files too; the checker finds the block by the file's first bytes.
//
// Clips (AVI, ASF) keep their length: a 92-byte block (digest, start and end
// time, label) overwrites the start of the reserved room of the header, found
// by a marker in the first 4096 bytes (the last one lying wholly there): the
// "JUNK" chunk's data of an AVI, the data of an ASF Padding Object. The
// digest covers the whole file with the 16 bytes at every marker's block
// start zero.
//
// Threads: plain functions over the caller's data; re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/Types.h"

namespace clientkit {

constexpr size_t kStampDigestSize = 16;
constexpr size_t kStampTimeSize = 14;
constexpr size_t kStampLabelSize = 48;
// digest, time, label
constexpr size_t kStampBlockSize = kStampDigestSize + kStampTimeSize + kStampLabelSize;
// FF E1, length, block, FF D9
constexpr size_t kJpegStampTail = 4 + kStampBlockSize + 2;
constexpr uint16_t kSnapshotApp1Length = 16;
constexpr uint16_t kExportApp1Length = 78;

enum class StampKind { kNone, kBmp, kJpeg, kAvi, kAsf };

// "BMP" or "JPG" in any letter case; kNone for anything else.
StampKind StampKindOfExtension(const std::string& extension);

// "%04d%02d%02d%02d%02d%02d" of the time, cut to 14 characters; a time that
// is not valid gives -1 in every field.
std::string StampTimeText(const ::CDateTime& time);
// The text's bytes cut at 48, zero-padded.
std::string StampLabel(const std::string& text);
// The keyed digest of size bytes with the 16 at digestAt hashed as zeros
// (digestAt + 16 <= size).
void StampDigest(const BYTE* data, size_t size, size_t digestAt, BYTE digest[kStampDigestSize]);

// content with the stamp of its kind, digest filled in. False, out
// untouched, for kNone, a JPEG that does not end in FF D9, or a time or
// label of the wrong size.
bool StampImage(const std::string& content, StampKind kind, const std::string& timeText, const std::string& label,
                uint16_t app1Length, std::string& out);

// Stamps the file at path in place: read whole, stamped, written to a
// temporary file that replaces it, so a failure leaves the picture as it
// was; a BMP's header file size is made to count the block. kNone leaves
// the file alone and succeeds. False when the file cannot be read, is not
// of its kind or cannot be replaced.
bool AppendImageStamp(const std::string& path, StampKind kind, const ::CDateTime& time, const std::string& label,
                      uint16_t app1Length);

struct StampCheck {
  StampKind kind = StampKind::kNone;  // told by the first bytes
  bool found = false;                 // a block of the kind's layout is there
  bool valid = false;                 // and its digest checks
  uint16_t app1Length = 0;            // JPEG only
  std::string time;                   // 14 characters; a clip's start
  std::string endTime;                // a clip's end
  std::string label;                  // up to the first zero byte
  std::string stored, computed;       // lower-case hex digests
};
StampCheck CheckImageStamp(const std::string& content);

// Where a JPEG's stamp (its APP1 marker) begins, or npos when content is not
// a JPEG ending in one. Readers decode the picture before it: the snapshots'
// APP1 length (16) leaves most of the block outside any segment, where a
// decoder may take a digest byte of FF for a marker.
size_t JpegStampAt(const std::string& content);

// Lower-case hex of the bytes (the checker's digests).
std::string StampHex(const BYTE* data, size_t size);

// The ASF objects that tell a clip's kind and hold its block.
extern const BYTE kAsfHeaderObject[16];
extern const BYTE kAsfPaddingObject[16];

constexpr size_t kVideoStampBlockSize = kStampDigestSize + 2 * kStampTimeSize + kStampLabelSize;
constexpr size_t kVideoStampSearch = 4096;

// Where a clip of the kind keeps its block within head (the file's first
// bytes, at most kVideoStampSearch used): the block starts of every marker,
// the last one the block's. Empty when there is none. stamped: markers that
// begin inside an earlier place's block are the block's own bytes (a label
// holding the marker), not places.
std::vector<size_t> VideoStampPlaces(const BYTE* head, size_t size, StampKind kind, bool stamped = false);
// The keyed digest of a file read through read (returns bytes read, 0 at
// the end) whose first bytes are head; the 16 bytes at each of places (all
// inside head) are hashed as zeros. False on a read error.
bool VideoStampDigest(const std::string& head, const std::vector<size_t>& places,
                      const std::function<long(BYTE*, size_t)>& read, BYTE digest[kStampDigestSize]);

// Any stamped file: the kind by its first bytes, a clip read in pieces.
// False when the file cannot be read.
bool CheckFileStamp(const std::string& path, StampCheck& result);

}  // namespace clientkit
