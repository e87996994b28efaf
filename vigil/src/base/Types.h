// Scalar names of the recorder. The code base is written against the
// Windows-style names (BOOL, DWORD, ...) on Linux too; these pin their widths.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t BOOL;  // 0 is false; any other value is true
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;  // also a set of cameras: bit i is camera index i
typedef int32_t HRESULT;
typedef char TCHAR;
typedef const char* LPCTSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef BYTE* LPBYTE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Time-outs are in milliseconds; INFINITE waits without a bound.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// What a worker that is not running answers to a request.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT S_OK = 0;

static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(WORD) == 2, "scalar widths");
static_assert(sizeof(LONGLONG) == 8, "scalar widths");
