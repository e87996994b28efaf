// CCamPictureBuffer: the picture memory of a camera receiver, grown by
// doubling up to a limit. Families differ in the first size (a fixed start
// such as 65,536 bytes, or exactly the first request) and in the limit;
// both are parameters.
//
// Not thread-safe: owned by one receiver.
#pragma once

#include "base/Types.h"

class CCamPictureBuffer {
 public:
  // firstSize: the size a buffer without memory gets before doubling (0:
  // exactly the first request). maxRequest: the largest size that may be
  // asked for.
  CCamPictureBuffer(int firstSize, int maxRequest);
  ~CCamPictureBuffer();
  CCamPictureBuffer(const CCamPictureBuffer&) = delete;
  CCamPictureBuffer& operator=(const CCamPictureBuffer&) = delete;

  // Makes the buffer hold at least size bytes. A request above maxRequest
  // (also when the buffer is already that large), or an allocation failure,
  // frees the buffer
  // (size 0) and gives FALSE. With copy the old bytes move into the new
  // memory; without, the content is undefined. A size of 0 or less is
  // held by any buffer: TRUE, nothing changes.
  BOOL Enlarge(int size, BOOL copy);
  // Allocates exactly size bytes (old content dropped); FALSE (size 0) when
  // size is not positive or above maxRequest, or the allocation fails.
  BOOL Allocate(int size);
  void Free();

  BYTE* Data() { return m_data; }
  const BYTE* Data() const { return m_data; }
  int Size() const { return m_size; }

 private:
  int m_firstSize;
  int m_maxRequest;
  BYTE* m_data = nullptr;
  int m_size = 0;
};
