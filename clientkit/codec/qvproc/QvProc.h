// The maker's picture scaler library (libqvproc.so), loaded by name at run
// time. Its entry names are libswscale's, its calls are not: formats are
// FourCCs, the flags come in a parameter block, planes are given in
// order. The library binds its own calls to the system's libswscale and is
// opened RTLD_LOCAL, so the names never meet.
#pragma once

#include "base/Types.h"

namespace clientkit {

// Parameter block: word 0 the processor capabilities, words 4 and 6 the
// scaling method (libswscale's numbering).
constexpr int kQvProcParamWords = 8;
constexpr DWORD kQvProcCpuMmx = 0x80000000;
constexpr DWORD kQvProcCpu3dNow = 0x40000000;
constexpr DWORD kQvProcCpuMmx2 = 0x20000000;

constexpr int kScaleBicubic = 4;
constexpr int kScalePoint = 16;
constexpr int kScaleAuto = 4096;

typedef int (*InitMplayerProc)();
// source w, h, FourCC; target w, h, FourCC; parameter block; two filters (none).
typedef void* (*SwsGetContextProc)(int, int, DWORD, int, int, DWORD, const DWORD*, void*, void*);
typedef void (*SwsFreeContextProc)(void*);
// context, source planes, source strides, first row, rows, target planes,
// target strides; non-negative on success.
typedef int (*SwsScaleOrderedProc)(void*, const BYTE* const*, const int*, int, int, BYTE* const*, const int*);

}  // namespace clientkit
