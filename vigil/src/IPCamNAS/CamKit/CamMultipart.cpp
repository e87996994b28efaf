#include "IPCamNAS/CamKit/CamMultipart.h"

#include <cstring>

QvString CamPartDelimiter(const QvString& token, CamDelimiterStyle style) {
  if (style == CAM_DELIM_AS_GIVEN) return token;
  size_t start = 0;
  while (start < token.length() && token[start] == '-') ++start;
  QvString delimiter("--");
  delimiter += token.substr(start).c_str();
  return delimiter;
}

void CCamMultipartReader::ReadBoundary(int limit, QvString* token, QvString* head) {
  QvString before;
  m_in.ReadUntil("boundary=", limit, &before);
  QvString line;
  m_in.ReadUntil("\r\n", limit, &line);
  size_t end = line.find_first_of("\r\n");
  *token = QvString(line.substr(0, end).c_str());
  if (head != nullptr) *head = before;
}

void CCamMultipartReader::SkipToDelimiter(const QvString& delimiter, int limit, QvString* skipped) {
  m_in.ReadUntil(delimiter.c_str(), limit, skipped);
}

void CCamMultipartReader::ReadPartHead(int limit, CamPartHead* head) {
  head->text.clear();
  head->contentLength = -1;
  head->contentType.clear();
  m_in.ReadUntil("\r\n\r\n", limit, &head->text);
  int length = 0;
  if (GetOptionAsInt(head->text.c_str(), "Content-Length:", length)) head->contentLength = length;
  QvString type;
  if (GetOptionAsString(head->text.c_str(), "Content-Type:", type)) head->contentType = type;
}

void CCamMultipartReader::ReadPartOfType(const char* type, int limit, CamPartHead* head) {
  do {
    ReadPartHead(limit, head);
  } while (head->contentType != type);
}

void CCamMultipartReader::ReadBody(CCamPictureBuffer& buffer, int length) {
  if (length <= 0) return;
  if (buffer.Size() < length) throw SOCK_ERR_LIMIT;
  m_in.ReadExact(buffer.Data(), length);
}

BYTE* CCamMultipartReader::ReadBodyInPlace(CCamPictureBuffer& buffer, int length) {
  if (length <= 0) return nullptr;
  if (buffer.Size() < length) throw SOCK_ERR_LIMIT;
  BYTE* body = m_in.TakeBuffered(length);
  if (body != nullptr) return body;
  m_in.ReadExact(buffer.Data(), length);
  return buffer.Data();
}
