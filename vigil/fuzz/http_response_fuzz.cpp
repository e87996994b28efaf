// The HTTP client's reading of a server's reply: the head reader, the status
// checks, Content-Length and the body bound of every operation, and the
// Digest challenge of the two-connection exchange. The "server" is the
// input: one reply per connection the operation opens.
//
// Input: operation byte, flags byte, size byte, first reply (16-bit length
// prefix), second reply (the rest; a Digest exchange's authorised answer).
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "base/HttpHelper.h"

namespace {

class CMemoryHttp : public CHttpHelper {
 public:
  CMemoryHttp() : CHttpHelper("127.0.0.1", 80) {}
  void AddReply(const std::string& reply) { m_replies.push_back(std::make_unique<vigilfuzz::CReplySocket>(reply)); }

 protected:
  bool Connect(int) override {
    if (m_next >= m_replies.size()) return false;
    return m_replies[m_next++]->GiveTo(*this, GetRecvTimeout());
  }

 private:
  std::vector<std::unique_ptr<vigilfuzz::CReplySocket>> m_replies;
  size_t m_next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  vigilfuzz::CAssertLogBudget budget(size, 1000);
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t op = in.Byte();
  const uint8_t flags = in.Byte();
  const int sized = 1 + in.Byte() * 16;  // a caller's buffer of 1 .. 4081 bytes
  CMemoryHttp http;
  http.AddReply(in.Chunk());
  http.AddReply(in.Rest());
  http.SetHTTPVersion((flags & 1) ? CHttpHelper::HTTP_VERSION_11 : CHttpHelper::HTTP_VERSION_10);
  http.SetSendHost((flags & 2) != 0);
  http.SetUserPassword("admin", "secret");
  http.SetResponseTimeout(2000);
  http.SetRecvTimeout(2000);

  // Exactly the sizes the callers promise, so a write past them shows.
  std::vector<char> fixedBuffer(2048);
  char* fixed = fixedBuffer.data();
  std::vector<char> buffer(static_cast<size_t>(sized));
  QvString ret;
  char body[] = "<a>1</a>";
  const char* url = "/cgi-bin/admin/getparam.cgi";
  int code = 0;
  switch (op % 14) {
    case 0: http.HttpOperation(url, 1000); break;
    case 1: http.HttpOperationRead(url, fixed, 1000); break;
    case 2: http.HttpOperationRead(url, buffer.data(), sized, 1000); break;
    case 3: http.HttpOperationRead(url, buffer.data(), sized, 1000, code); break;
    case 4: http.HttpOperationReadSession(url, buffer.data(), sized, 1000); break;
    case 5: delete[] http.HttpOperationReadUndefBufLen(url, 1000); break;
    case 6: http.HttpOperationReadPIXORD(url, fixed, 1000); break;
    case 7:
      if (flags & 4) {
        http.HttpOperationReadTimeout(url, buffer.data(), -1, 1000, sized);
      } else {
        http.HttpOperationReadTimeout(url, buffer.data(), sized, 1000, 4096);
      }
      break;
    case 8: http.HttpOperationWrite(url, body, ret, 1000); break;
    case 9: http.HttpOperationWritePut(url, body, ret, 1000); break;
    case 10: http.HttpOperationWritePut(url, body, ret, 1000, sized); break;
    case 11: http.HttpOperationWriteCookie(url, body, ret, 1000); break;
    case 12: http.HttpOperationDigest(url, 1000); break;
    case 13: http.HttpOperationDigestRead(url, buffer.data(), sized, 1000); break;
  }
  return 0;
}
