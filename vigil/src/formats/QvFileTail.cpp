/*
 * Builds the tail of a record file in one buffer and takes it apart again: a leading end mark,
 * typed blocks, then the I-frame index with its count as the last word. A tail is either pushed
 * piece by piece, loaded forward from a stream or searched backward from the end of a file. The
 * loaders expect a cleared object and put each block through the same checked Push. Offsets into
 * the buffer record where the parts lie, and the getters and the digest functions work from them.
 */
#include "formats/QvFileTail.h"

#include <cstring>

#include "base/QvAssert.h"
#include "formats/QvFileStream.h"

namespace {

// Size of a block of the given type; 0 for an unknown type.
int BlockSize(DWORD type) {
  switch (type) {
    case kTailTypeHikExtension: return static_cast<int>(sizeof(QvFileTail_HikExtension));
    case kTailTypeEncryption: return static_cast<int>(sizeof(QvFileTail_Encryption));
    case kTailTypeStatus: return static_cast<int>(sizeof(QvFileTail_Status));
    case kTailTypeCameraID: return static_cast<int>(sizeof(QvFileTail_CameraID));
    default: return 0;
  }
}

std::vector<IFrameInfo> ReadEntries(const BYTE* p, DWORD n) {
  std::vector<IFrameInfo> list(n);
  for (DWORD i = 0; i < n; ++i) {
    list[i].pos = RecordReadDword(p + 8 * i);
    list[i].time_stamp = RecordReadDword(p + 8 * i + 4);
  }
  return list;
}

}  // namespace

CQvFileTail::CQvFileTail() : CQvBuffer(1024, TRUE) { Clear(); }

CQvFileTail::~CQvFileTail() {}

// The leading mark takes offset 0, so the first block lands at 4 and the getters can treat an
// offset of 0 or below as absent.
void CQvFileTail::Clear() {
  Reset();
  const DWORD marker = kTailEndMark;
  Append(reinterpret_cast<const BYTE*>(&marker), 4);
  m_iHikExtension = m_iEncryption = m_iStatus = m_iCameraID = m_iIFrame = -1;
  m_nIFrameCount = 0;
}

// Positions must rise strictly while time stamps may repeat: (100, 5), (200, 5) is in order, (100,
// 5), (100, 6) is not. Lists of none or one pass.
bool CQvFileTail::IndexInOrder(const std::vector<IFrameInfo>& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i - 1].pos >= list[i].pos || list[i - 1].time_stamp > list[i].time_stamp) return false;
  }
  return true;
}

BOOL CQvFileTail::Push(const void* pData, int sizeData) {
  if (pData == nullptr || sizeData < 12) {
    QV_ASSERT_FAILF("tail block of %d bytes", sizeData);
    return FALSE;
  }
  const DWORD type = RecordReadDword(static_cast<const BYTE*>(pData));
  const int size = BlockSize(type);
  if (size == 0 || size != sizeData) {
    QV_ASSERT_FAILF("tail block type %08x of %d bytes", type, sizeData);
    return FALSE;
  }
  int* offset = type == kTailTypeHikExtension ? &m_iHikExtension
                : type == kTailTypeEncryption ? &m_iEncryption
                : type == kTailTypeStatus     ? &m_iStatus
                                              : &m_iCameraID;
  // A second block of a type is reported but still appended; the getters then see the newer one,
  // while the older bytes stay in the buffer and in the digest.
  if (*offset >= 0) QV_ASSERT_FAILF("second tail block of type %08x", type);
  const int at = GetLen();
  if (!Append(static_cast<const BYTE*>(pData), sizeData)) {
    QV_ASSERT_FAIL();
    *offset = -1;
    return FALSE;
  }
  *offset = at;
  return TRUE;
}

// Push the index last: GetIFrameInfo requires it to end the buffer. Three entries take 3 * 8 + 4 =
// 28 bytes.
BOOL CQvFileTail::PushIFrameInfo(const std::vector<IFrameInfo>& list) {
  if (m_nIFrameCount != 0) QV_ASSERT_FAIL();
  if (m_iIFrame >= 0) QV_ASSERT_FAIL();
  if (list.empty()) {
    QV_ASSERT_FAILF("empty I-frame index");
    return FALSE;
  }
  m_iIFrame = GetLen();
  for (const IFrameInfo& e : list) {
    BYTE entry[8];
    RecordPutDword(entry, e.pos);
    RecordPutDword(entry + 4, e.time_stamp);
    if (!Append(entry, 8)) {
      QV_ASSERT_FAIL();
      m_iIFrame = -1;
      return FALSE;
    }
  }
  BYTE count[4];
  RecordPutDword(count, static_cast<DWORD>(list.size()));
  if (!Append(count, 4)) {
    QV_ASSERT_FAIL();
    m_iIFrame = -1;
    return FALSE;
  }
  m_nIFrameCount = static_cast<int>(list.size());
  if (GetLen() - m_iIFrame != 8 * m_nIFrameCount + 4) QV_ASSERT_FAIL();
  return TRUE;
}

// The stream must stand at the first block's type word, past the leading mark, since Clear has
// already put that mark in the buffer. A mark at this place has no block size and would end the
// walk at once.
BOOL CQvFileTail::Push(CQvFileStream* pStream, BOOL bPushIFrameInfo) {
  if (m_iHikExtension >= 0 || m_iEncryption >= 0 || m_iStatus >= 0 || m_iCameraID >= 0) QV_ASSERT_FAIL();
  if (m_iIFrame >= 0 || m_nIFrameCount != 0) QV_ASSERT_FAIL();
  if (pStream == nullptr) return FALSE;
  CQvBuffer rest(CQvFileStream::kBufferSize, TRUE);
  BYTE piece[CQvFileStream::kBufferSize];
  for (;;) {
    int got = 0;
    // The result is ignored because the last, shorter piece also gives FALSE; got tells whether
    // bytes came.
    pStream->Read(piece, sizeof(piece), got);
    if (got <= 0) break;
    if (!rest.Append(piece, got)) {
      QV_ASSERT_FAILF("tail too long");
      return FALSE;
    }
  }
  const int len = rest.GetLen();
  if (len <= 0 || len % 4 != 0) {
    QV_ASSERT_FAILF("tail of %d bytes", len);
    return FALSE;
  }
  const BYTE* buf = rest.GetBuf();
  const long long words = len / 4;
  const DWORD n = RecordReadDword(buf + len - 4);
  // Two words per entry plus the count. The 64-bit product keeps a wild n from wrapping, and
  // passing this check makes the int arithmetic below fit.
  if (words < 2LL * n + 1) {
    QV_ASSERT_FAILF("tail of %lld words with %u entries", words, n);
    return FALSE;
  }
  // A 32-byte digest block with three entries gives 60 bytes in all, so the index starts at 60 - 4
  // - 24 = 32, just where the block walk should stop.
  const int indexAt = len - 4 - 8 * static_cast<int>(n);
  std::vector<IFrameInfo> list = ReadEntries(buf + indexAt, n);
  if (!IndexInOrder(list)) {
    QV_ASSERT_FAILF("I-frame index out of order");
    return FALSE;
  }
  // Blocks are walked by their type and size rather than by scanning for end
  // marks, so data that holds FF FF FF FF (a camera id of -1) still loads.
  int at = 0;
  while (at + 4 <= indexAt) {
    const int size = BlockSize(RecordReadDword(buf + at));
    if (size == 0 || at + size > indexAt) break;
    if (!Push(buf + at, size)) return FALSE;
    at += size;
  }
  if (at != indexAt) QV_ASSERT_FAILF("%d tail bytes left before the index", indexAt - at);
  // A count of 0 loads the blocks without an index and still gives TRUE; PushFromFileEnd refuses
  // such a tail.
  if (bPushIFrameInfo && !list.empty() && !PushIFrameInfo(list)) return FALSE;
  return TRUE;
}

// Needs no knowledge of where the tail begins: the last word gives the index, and the blocks are
// followed backward from there. They are stored last one first, so with several blocks the buffer
// differs in order from the file. The file position is moved and not restored.
BOOL CQvFileTail::PushFromFileEnd(FILE* file, BOOL bPushIFrameInfo) {
  if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) return FALSE;
  const long long fileSize = ftello(file);
  if (fileSize < 4) return FALSE;
  BYTE word[4];
  if (fseeko(file, fileSize - 4, SEEK_SET) != 0 || fread(word, 1, 4, file) != 4) return FALSE;
  const DWORD n = RecordReadDword(word);
  // A count whose index cannot fit is refused before anything is read.
  if (n == 0 || 8LL * n + 4 > fileSize) return FALSE;
  const long long indexBytes = 8LL * n;
  std::vector<BYTE> index(static_cast<size_t>(indexBytes));
  if (fseeko(file, fileSize - 4 - indexBytes, SEEK_SET) != 0 ||
      fread(index.data(), 1, index.size(), file) != index.size()) {
    return FALSE;
  }
  std::vector<IFrameInfo> list = ReadEntries(index.data(), n);
  if (!IndexInOrder(list)) return FALSE;
  long long span = indexBytes + kTailBlocksReach;
  if (span > fileSize) span = fileSize;
  // Rounding cannot cut into the index and count, whose 8n + 4 bytes are themselves a multiple of
  // four.
  span -= span % 4;
  std::vector<BYTE> buf(static_cast<size_t>(span));
  if (fseeko(file, fileSize - span, SEEK_SET) != 0 || fread(buf.data(), 1, buf.size(), file) != buf.size()) {
    return FALSE;
  }
  // p: offset in buf of the DWORD that should be the last block's end mark.
  long long p = span - 4 - indexBytes - 4;
  bool first = true;
  // A break ends the search, not the load: the blocks found so far and the index still count.
  while (p > 0 && RecordReadDword(buf.data() + p) == kTailEndMark) {
    // This block is recognised by its type word 56 bytes before the mark, and only as the one next
    // to the index.
    if (first && p - 56 >= 0 && RecordReadDword(buf.data() + p - 56) == kTailTypeHikExtension) {
      if (!Push(buf.data() + p - 56, static_cast<int>(sizeof(QvFileTail_HikExtension)))) return FALSE;
      p -= 60;
      first = false;
      continue;
    }
    first = false;
    if (p < 4) break;
    const DWORD c = RecordReadDword(buf.data() + p - 4);
    if (c > 16) break;
    // The size stands on both sides of the data, so the block can be measured from its end. With c
    // = 16 the mark is at start + 28, the block has 32 bytes, and the next mark to test is at
    // start - 4.
    const long long start = p - 12 - static_cast<long long>(c);
    if (start < 0 || RecordReadDword(buf.data() + start + 4) != c) break;
    const DWORD type = RecordReadDword(buf.data() + start);
    if (BlockSize(type) == 0) break;
    if (!Push(buf.data() + start, static_cast<int>((c & ~3u) + 16))) return FALSE;
    p = start - 4;
  }
  if (bPushIFrameInfo) PushIFrameInfo(list);
  return TRUE;
}

// p is filled before the checks, so after a damaged block it holds the bad bytes despite FALSE.
BOOL CQvFileTail::GetBlock(int offset, void* p, int size, DWORD type, DWORD dataSize) {
  if (p == nullptr || offset <= 0) return FALSE;
  if (GetLen() < offset + size) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  const BYTE* block = GetBuf() + offset;
  memcpy(p, block, static_cast<size_t>(size));
  bool ok = RecordReadDword(block) == type && RecordReadDword(block + size - 4) == kTailEndMark;
  if (dataSize != 0) ok = ok && RecordReadDword(block + 4) == dataSize && RecordReadDword(block + size - 8) == dataSize;
  if (!ok) {
    QV_ASSERT_FAILF("tail block %08x damaged", type);
    return FALSE;
  }
  return TRUE;
}

BOOL CQvFileTail::GetHikExtension(QvFileTail_HikExtension* p) {
  return GetBlock(m_iHikExtension, p, sizeof(*p), kTailTypeHikExtension, 0);
}
BOOL CQvFileTail::GetEncryption(QvFileTail_Encryption* p) {
  return GetBlock(m_iEncryption, p, sizeof(*p), kTailTypeEncryption, 16);
}
BOOL CQvFileTail::GetStatus(QvFileTail_Status* p) { return GetBlock(m_iStatus, p, sizeof(*p), kTailTypeStatus, 4); }
BOOL CQvFileTail::GetCameraID(QvFileTail_CameraID* p) {
  return GetBlock(m_iCameraID, p, sizeof(*p), kTailTypeCameraID, 4);
}

BOOL CQvFileTail::GetIFrameInfo(std::vector<IFrameInfo>& list) {
  list.clear();
  if (m_iIFrame < 1 || m_nIFrameCount < 1) {
    QV_ASSERT_FAILF("no I-frame index");
    return FALSE;
  }
  if (GetLen() - m_iIFrame != 8 * m_nIFrameCount + 4) {
    QV_ASSERT_FAILF("tail bytes after the I-frame index");
    return FALSE;
  }
  list = ReadEntries(GetBuf() + m_iIFrame, static_cast<DWORD>(m_nIFrameCount));
  return TRUE;
}

// ctx must arrive started and fed with whatever precedes the tail; it is finished here and cannot
// be continued. Everything that belongs to the tail must be pushed before.
BOOL CQvFileTail::FinishDigest(qv::MD5_CTX* ctx, BYTE digest[16], BYTE stored[16]) {
  if (m_iEncryption < 0 || GetLen() < m_iEncryption + 32 || ctx == nullptr) {
    QV_ASSERT_FAILF("no digest block");
    return FALSE;
  }
  BYTE* block = GetBuf() + m_iEncryption;
  if (RecordReadDword(block + 4) != 16 || RecordReadDword(block + 24) != 16) {
    QV_ASSERT_FAILF("digest block sizes");
    return FALSE;
  }
  if (stored) memcpy(stored, block + 8, 16);
  // The digest cannot cover itself, so both directions hash the block with this field zeroed. The
  // stored value has to be copied out first.
  memset(block + 8, 0, 16);
  qv::MD5::MD5Update(ctx, GetBuf(), static_cast<unsigned>(GetLen()));
  qv::MD5::MD5Final(digest, ctx);
  return TRUE;
}

// Enciphers nothing: it writes the MD5 of the data and tail into the digest block.
BOOL CQvFileTail::Encrypt(qv::MD5_CTX* ctx) {
  BYTE digest[16];
  if (!FinishDigest(ctx, digest, nullptr)) return FALSE;
  memcpy(GetBuf() + m_iEncryption + 8, digest, 16);
  return TRUE;
}

// Compares digests and leaves the field zeroed, so call GetEncryption first if the stored value is
// needed, and load the tail again before another check.
BOOL CQvFileTail::Decrypt(qv::MD5_CTX* ctx) {
  BYTE digest[16];
  BYTE stored[16];
  if (!FinishDigest(ctx, digest, stored)) return FALSE;
  return memcmp(digest, stored, 16) == 0 ? TRUE : FALSE;
}
