// CQmikSubStreamReceiver makes a Qmik camera's two low-rate sub-streams
// from snapshots: whenever the CIF or the QCIF stream is due it fetches
// "/jpg/image.jpg" on a connection of its own and hands the picture, from
// its last start marker before the first end marker, to the due callbacks
// (one snapshot may serve both).
//
// Rates: CIF 1..10 and QCIF 1..5 per second; others become 5 and 3 with an
// assertion line. A reply that would pass the buffer is dropped (a failed
// fetch), never written beyond it.
//
// Threads: Connect and Disconnect on the owner's thread; callbacks on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CQmikSubStreamReceiver : public CCamStreamReceiver {
 public:
  CQmikSubStreamReceiver();
  ~CQmikSubStreamReceiver() override;

  // FALSE when running, for a host or credentials without a NUL within 128
  // bytes, or when the buffer cannot be had; else starts the worker.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               unsigned iCIFFrameRate, unsigned iQCIFFrameRate, fnDataCallback fnCIFDataCallback,
               fnDataCallback fnQCIFDataCallback, LPVOID context);

 private:
  void RunStream() override;
  // One snapshot into the buffer; its start and length, or false.
  bool Fetch(const QvString& request, int* start, int* length);

  unsigned m_iCIFFrameRate = 5;
  unsigned m_iQCIFFrameRate = 3;
  // Kept over reconnections: the first pass after the first Connect fetches at once.
  DWORD m_dwLastCIFFrameTime = 0;
  DWORD m_dwLastQCIFFrameTime = 0;
  fnDataCallback m_fnCIFDataCallback = nullptr;
  fnDataCallback m_fnQCIFDataCallback = nullptr;
  LPVOID m_context = nullptr;
};
