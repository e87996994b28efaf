#include "IPCamNAS/CamKit/CamRequest.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "base/HttpText.h"

int CamStatusOf(const char* head) {
  char word[64];
  int status = 0;
  if (head == nullptr || sscanf(head, "%63s %d", word, &status) != 2) return -1;
  return status;
}

DWORD CamExchangeBoundMs(DWORD recvMs) {
  if (recvMs == INFINITE || recvMs >= INFINITE / 2) return INFINITE;
  return 2 * recvMs;
}

CCamExchangeDeadline::CCamExchangeDeadline(CSocketHelper& sock, DWORD recvMs) : m_sock(sock) {
  const DWORD bound = CamExchangeBoundMs(recvMs != 0 ? recvMs : sock.GetRecvTimeout());
  if (bound == INFINITE) {
    sock.ClearReadDeadline();
  } else {
    sock.SetReadDeadline(bound);
  }
}

CamExchangeResult CamHttpExchange(CSocketHelper& sock, const CamExchangeSpec& spec, const QvString& request) {
  CamExchangeResult result;
  const char* host = spec.host != nullptr ? spec.host : "";
  if (!HttpTextIsClean(host, strlen(host))) {
    result.error = CAM_EX_UNSAFE_TEXT;
    return result;
  }
  if (sock.IsOk()) sock.Close();
  if (spec.recvMs != 0) sock.SetRecvTimeout(spec.recvMs);
  sock.Open(host, static_cast<int>(spec.port), spec.connectMs > 0 ? static_cast<DWORD>(spec.connectMs) : 0);
  if (!sock.IsOk()) {
    result.error = CAM_EX_NO_CONNECT;
    return result;
  }
  result = CamHttpExchangeOpen(sock, spec, request);
  sock.Close();
  return result;
}

CamExchangeResult CamHttpExchangeOpen(CSocketHelper& sock, const CamExchangeSpec& spec, const QvString& request) {
  CamExchangeResult result;
  if (spec.recvMs != 0) sock.SetRecvTimeout(spec.recvMs);
  CCamExchangeDeadline deadline(sock, spec.recvMs);
  try {
    result.error = CAM_EX_SEND;
    sock.Send(request, static_cast<int>(request.length()));
    result.error = CAM_EX_HEAD;
    sock.ReadUntilLFLF(result.head, spec.headLimit);
    if (result.head.empty()) return result;
  } catch (int) {
    return result;
  }
  result.status = CamStatusOf(result.head);
  result.error = CAM_EX_OK;
  if (spec.body != nullptr && spec.bodySize > 0 && result.status == spec.bodyStatus) {
    QvString text;
    try {
      sock.ReadUntilClose(text, spec.bodySize);
    } catch (int) {
      result.error = CAM_EX_BODY_TOO_LONG;
      return result;
    }
    size_t n = strlen(text.c_str());
    memcpy(spec.body, text.c_str(), n + 1);
    result.bodyLength = static_cast<int>(n);
  }
  return result;
}

int CamFetchPicture(CSocketHelper& sock, const QvString& request, CCamPictureBuffer& buffer, DWORD recvMs) {
  sock.SetRecvTimeout(recvMs);
  CCamExchangeDeadline deadline(sock, recvMs);
  try {
    sock.SendStr(request);
    QvString head;
    sock.ReadUntilLFLF(head, 2048);
    unsigned char* data = buffer.Data();
    long size = buffer.Size();
    // A picture that would fill the buffer fails the turn.
    return sock.ReadUntilClose(data, size);
  } catch (int) {
    return -1;
  }
}
