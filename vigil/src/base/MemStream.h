// CMemOutStream builds, and CMemInStream reads, the binary bodies exchanged
// with the viewing clients (PTZ settings, camera lists, day and record logs,
// backup file lists). A body is a bare concatenation, with no tags, alignment
// or header, of:
//   - fixed-size values as their in-memory image on the host (little-endian
//     everywhere we run): int and unsigned int 4 bytes, bool and unsigned char
//     1 byte, CDateTime its 16-byte image, enumerations 4 bytes, records
//     their own fixed image;
//   - strings as a 4-byte length n followed by n bytes, no terminator.
// Sender and receiver agree on the order of the values.
//
// No lock: a stream belongs to the thread that builds or reads one body.
// Both streams own their block; copying is disabled.
#pragma once

#include <cstring>
#include <type_traits>

#include "base/QvString_linux.h"
#include "base/Types.h"

class CMemOutStream {
 public:
  // reserve: the first block's size (every user passes 1024). 0, or a
  // negative count cast to DWORD, starts with 1024 bytes instead.
  explicit CMemOutStream(DWORD reserve);
  ~CMemOutStream();
  CMemOutStream(const CMemOutStream&) = delete;
  CMemOutStream& operator=(const CMemOutStream&) = delete;

  // Appends the value's image, growing the block as needed. TRUE.
  template <typename T>
  BOOL Put(T element) {
    static_assert(!std::is_pointer<T>::value, "Put(p, count) writes bytes; a pointer's image means nothing");
    static_assert(std::is_trivially_copyable<T>::value, "only fixed-size value images go on the wire");
    return PutBytes(&element, sizeof(T));
  }

  // Appends count raw bytes. TRUE; FALSE, writing nothing, for a negative
  // count or null elements with a positive count.
  template <typename T>
  BOOL Put(T* elements, int count) {
    static_assert(sizeof(T) == 1, "raw bytes only");
    if (count < 0 || (elements == nullptr && count > 0)) return FALSE;
    return PutBytes(elements, static_cast<DWORD>(count));
  }

  // The length as unsigned int, then all the string's characters, NULs
  // included. TRUE.
  BOOL PutString(const QvString& str);

  // Doubles the block, keeping the written bytes and the position. FALSE,
  // changing nothing, when the doubled size would not fit a DWORD.
  BOOL Resize();

  // The written bytes start here; GetMemSize() of them. Owned by the stream,
  // valid until its next Put or its end.
  BYTE* GetMemPtr() const { return m_pMem; }
  DWORD GetMemSize() const { return m_dwSize - m_dwSizeRemain; }

 protected:
  BOOL PutBytes(const void* p, DWORD n);

  BYTE* m_pMem;          // array new; owned
  DWORD m_dwSize;        // the block's size
  BYTE* m_pCurrentPtr;   // next write
  DWORD m_dwSizeRemain;  // bytes between the position and the block's end
};

class CMemInStream {
 public:
  CMemInStream();
  ~CMemInStream();
  CMemInStream(const CMemInStream&) = delete;
  CMemInStream& operator=(const CMemInStream&) = delete;

  // Replaces the content with a copy of the dwSize bytes at pMem (which the
  // caller may release right after) and reads from their start. A null pMem,
  // or a size above 0x7FFFFFFF (a negative length cast), gives an empty stream.
  void SetMemInput(const BYTE* pMem, DWORD dwSize);

  // Copies the next value's image into element. FALSE, with element and the
  // position untouched, when fewer than sizeof(T) bytes remain.
  template <typename T>
  BOOL Get(T& element) {
    static_assert(!std::is_pointer<T>::value, "Get(p, count) reads bytes");
    static_assert(std::is_trivially_copyable<T>::value, "only fixed-size value images come off the wire");
    return GetBytes(&element, sizeof(T));
  }

  // Copies the next count raw bytes. FALSE, with nothing read, for a negative
  // count, null elements with a positive count, or too few bytes left.
  template <typename T>
  BOOL Get(T* elements, int count) {
    static_assert(sizeof(T) == 1, "raw bytes only");
    if (count < 0 || (elements == nullptr && count > 0)) return FALSE;
    return GetBytes(elements, static_cast<DWORD>(count));
  }

  // Reads a 4-byte length n and n bytes; str becomes those bytes up to the
  // first NUL among them. FALSE, with str and the position untouched, when the
  // length is missing or negative or fewer than n bytes remain.
  BOOL GetString(QvString& str);

 protected:
  BOOL GetBytes(void* p, DWORD n);

  BYTE* m_pMem;          // array new; owned copy of the input
  DWORD m_dwSize;        // its size
  BYTE* m_pCurrentPtr;   // next read
  DWORD m_dwSizeRemain;  // bytes left to read
};
