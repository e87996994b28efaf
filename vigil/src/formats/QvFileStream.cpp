/*
 * Reads a file forward through one buffer and keeps a logical position apart from that of the C
 * stream. While a file is open, the C stream stands m_size bytes ahead of m_file_pos, because the
 * buffered bytes were already fetched. Read, Bypass and Reset must all keep that relation.
 */
#include "formats/QvFileStream.h"

#include <algorithm>
#include <cstring>

#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"

CQvFileStream::CQvFileStream() : m_file(nullptr), m_pos(kBufferSize), m_size(0), m_file_pos(0), m_file_size(0) {
  memset(m_filename, 0, sizeof(m_filename));
}

CQvFileStream::~CQvFileStream() { Close(); }

FILE* QvOpenForReading(const char* filename, DWORD& size) {
  size = 0;
  if (filename == nullptr) return nullptr;
  const size_t len = strnlen(filename, 261);
  if (len < 1 || len > 259) return nullptr;
  const long long bytes = QvFileSize(filename);
  if (bytes < 0) {
    QV_ASSERT_FAILF("no status for %s", filename);
    return nullptr;
  }
  FILE* file = fopen(filename, "rb");
  // A larger size is capped, not cut to its low 32 bits, which could make a huge file look tiny.
  if (file != nullptr) size = bytes > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
  return file;
}

// The old file is closed even if the new one then fails to open. filename must not be this
// object's own GetFileName(), which Close blanks first.
BOOL CQvFileStream::Open(const char* filename) {
  Close();
  m_file = QvOpenForReading(filename, m_file_size);
  if (m_file == nullptr) return FALSE;
  memcpy(m_filename, filename, strlen(filename) + 1);
  return TRUE;
}

void CQvFileStream::Close() {
  if (m_file) fclose(m_file);
  m_file = nullptr;
  m_pos = kBufferSize;
  m_size = 0;
  m_file_pos = 0;
  m_file_size = 0;
  memset(m_filename, 0, sizeof(m_filename));
}

void CQvFileStream::Reset() {
  if (m_file) rewind(m_file);
  m_pos = kBufferSize;
  m_size = 0;
  m_file_pos = 0;
}

BOOL CQvFileStream::Read(void* pData, int size, int& sizeRead) {
  sizeRead = 0;
  if (size <= 0 || pData == nullptr || m_file == nullptr) return FALSE;
  BYTE* out = static_cast<BYTE*>(pData);
  while (sizeRead < size) {
    const int take = std::min(m_size, size - sizeRead);
    memcpy(out + sizeRead, m_stream + m_pos, static_cast<size_t>(take));
    m_pos += take;
    m_size -= take;
    sizeRead += take;
    if (sizeRead == size) break;
    // Reached only with the buffer used up. A first Read of 5000 bytes fetches 4096, copies them,
    // fetches again and copies 904.
    const size_t got = fread(m_stream, 1, kBufferSize, m_file);
    m_pos = 0;
    m_size = static_cast<int>(got);
    if (got == 0) {
      m_pos = kBufferSize;
      break;
    }
  }
  m_file_pos += static_cast<DWORD>(sizeRead);
  return sizeRead == size ? TRUE : FALSE;
}

BOOL CQvFileStream::Bypass(int size, int& sizeBypassed) {
  sizeBypassed = 0;
  if (size <= 0 || m_file == nullptr) return FALSE;
  const int take = std::min(m_size, size);
  m_pos += take;
  m_size -= take;
  sizeBypassed = take;
  const long long remainder = size - take;
  if (remainder > 0) {
    // A seek past the end would succeed, so the size taken at Open decides. The buffer is empty
    // here, so SEEK_CUR starts at the logical position.
    const long long left = static_cast<long long>(m_file_size) - m_file_pos - take;
    if (left >= remainder && fseek(m_file, static_cast<long>(remainder), SEEK_CUR) == 0) {
      sizeBypassed += static_cast<int>(remainder);
    }
  }
  m_file_pos += static_cast<DWORD>(sizeBypassed);
  return sizeBypassed == size ? TRUE : FALSE;
}
