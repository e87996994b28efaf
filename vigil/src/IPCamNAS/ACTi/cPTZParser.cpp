/*
 * Reads PTZ script lines and turns a command line into the bytes a camera head receives. GetString
 * delivers cleaned lines, SetChecksumRule compiles a rule into parallel lists of operators and
 * terms, and CalculateChecksum evaluates those lists for a command. The rule and the address
 * position, address start and protocol fields must be set before a command is computed, since the
 * calculation only reads them. The returned bytes sit in m_byCheckArray, which ParseBytes clears
 * for the next command.
 */
#include "IPCamNAS/ACTi/cPTZParser.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineBuffer = kPTZLineChars + 1;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Comment, one line end and the blanks around the text removed, in place.
char* Clean(char* line) {
  const size_t length = strlen(line);
  if (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[length - 1] = '\0';
  char* hash = strchr(line, '#');
  if (hash != nullptr) *hash = '\0';
  char* start = line;
  while (Blank(*start)) ++start;
  size_t end = strlen(start);
  while (end > 0 && Blank(start[end - 1])) --end;
  start[end] = '\0';
  // The two regions overlap, hence memmove; end + 1 carries the terminating zero along.
  if (start != line) memmove(line, start, end + 1);
  return line;
}

CHECKSUM_OP OperatorOf(char c) {
  switch (c) {
    case '^': return OP_XOR;
    case '|': return OP_OR;
    case '&': return OP_AND;
    case '+': return OP_PLUS;
    case '-': return OP_MINUS;
    default: return OP_EQ;
  }
}

}  // namespace

int StringToken(char* string, const char* delimiters, char** tokens, int maxTokens) {
  if (string == nullptr || delimiters == nullptr || tokens == nullptr || maxTokens <= 0) return 0;
  int count = 0;
  char* p = string;
  // The first token is stored before any character is looked at, so an empty string still counts
  // as one token.
  tokens[count++] = p;
  while (*p != '\0') {
    if (strchr(delimiters, *p) == nullptr) {
      ++p;
      continue;
    }
    *p++ = '\0';
    // The delimiter is already overwritten here, so with a full array the last token still ends
    // properly and the rest of the string is dropped.
    if (*p == '\0' || count >= maxTokens) break;
    while (Blank(*p)) ++p;
    tokens[count++] = p;
  }
  return count;
}

char* GetString(char* buffer, int size, FILE* file) {
  if (buffer == nullptr || size <= 1 || file == nullptr) return nullptr;
  const int room = size < kLineBuffer ? size : kLineBuffer;
  while (fgets(buffer, room, file) != nullptr) {
    if (*Clean(buffer) != '\0') return buffer;
  }
  return nullptr;
}

char* GetString(char* buffer, int size, const char* text) {
  if (buffer == nullptr || size <= 1 || text == nullptr) return nullptr;
  if (*text == '\n' || *text == '\r') ++text;
  const int room = size < kLineBuffer ? size : kLineBuffer;
  snprintf(buffer, static_cast<size_t>(room), "%s", text);
  return *Clean(buffer) != '\0' ? buffer : nullptr;
}

cPTZPaser::cPTZPaser()
    : m_iInterval(0),
      m_iChecksumPos(0),
      m_iIDStart(0),
      m_iIDPos(0),
      m_iValCount(0),
      m_iOPCount(0),
      m_dwAddrID(1),
      m_iMousePTZ(0),
      m_iProtocol(0),
      m_bHaveChecksum(false) {
  memset(m_iValueIndex, 0, sizeof(m_iValueIndex));
  memset(m_byValueType, 0, sizeof(m_byValueType));
  memset(m_OPCommand, 0, sizeof(m_OPCommand));
  memset(m_byCheckArray, 0, sizeof(m_byCheckArray));
  m_caPanel[0] = '\0';
}

BOOL cPTZPaser::SetChecksumRule(const char* line, DWORD addrId) {
  // The address is kept before the rule is looked at, so a line without a rule still changes it.
  m_dwAddrID = static_cast<int>(addrId);
  char copy[kLineBuffer];
  snprintf(copy, sizeof(copy), "%s", line != nullptr ? line : "");
  char* fields[kLineBuffer];
  if (StringToken(copy, ";", fields, kLineBuffer) < 2) {
    m_bHaveChecksum = false;
    return FALSE;
  }
  const char* rule = fields[1];
  m_bHaveChecksum = true;
  // The number starts after "$B": "$B7=..." gives 7 - 1 = 6. With -1, CalculateChecksum stores no
  // checksum.
  m_iChecksumPos = strlen(rule) > 2 ? atoi(rule + 2) - 1 : -1;
  m_iValCount = 0;
  m_iOPCount = 0;
  // Each round takes the next operator and then the term behind it, so slot i holds the operator
  // in front of term i and slot 0 the "=". "$B7=$B2+$B3" gives the operators = and + with the byte
  // indexes 1 and 2.
  const char* p = rule;
  while (*p != '\0') {
    while (Blank(*p)) ++p;
    const char* op = strpbrk(p, "^&|=+-");
    if (op != nullptr && m_iOPCount < kPTZRuleTerms) m_OPCommand[m_iOPCount++] = OperatorOf(*op);
    const char* dollar = strchr(op != nullptr ? op : p, '$');
    if (dollar == nullptr || m_iValCount >= kPTZRuleTerms) break;
    const char* term = dollar + 1;
    // BE has to be tested before B, because its first letter also matches the byte form.
    if (term[0] == 'B' && term[1] == 'E') {
      m_byValueType[m_iValCount] = kPTZTermBE;
      m_iValueIndex[m_iValCount++] = 0;
    } else if (term[0] == 'B') {
      m_byValueType[m_iValCount] = kPTZTermByte;
      m_iValueIndex[m_iValCount++] = atoi(term + 1) - 1;
    } else if (term[0] == 'C') {
      m_byValueType[m_iValCount] = kPTZTermConstant;
      m_iValueIndex[m_iValCount++] = static_cast<int>(strtol(term + 1, nullptr, 16));
    } else {
      break;
    }
    p = dollar + 1;
  }
  return m_iOPCount > 0 && m_OPCommand[0] == OP_EQ && m_iOPCount == m_iValCount ? TRUE : FALSE;
}

int cPTZPaser::ParseBytes(const char* line) {
  memset(m_byCheckArray, 0, sizeof(m_byCheckArray));
  char copy[kLineBuffer];
  snprintf(copy, sizeof(copy), "%s", line != nullptr ? line : "");
  char* fields[kLineBuffer];
  if (StringToken(copy, ";", fields, kLineBuffer) < 4) return 0;
  char* bytes[kPTZCommandBytes];
  // The fourth field is the byte list; bytes after the 64th are dropped.
  const int count = StringToken(fields[3], ",", bytes, kPTZCommandBytes);
  for (int i = 0; i < count; ++i) m_byCheckArray[i] = static_cast<BYTE>(strtoul(bytes[i], nullptr, 16) & 0xFF);
  return count;
}

int cPTZPaser::TermValue(int term, int count) const {
  switch (m_byValueType[term]) {
    case kPTZTermByte: {
      const int at = m_iValueIndex[term];
      // A rule may name a byte that a short command does not have; it then counts as 0.
      return at >= 0 && at < count ? m_byCheckArray[at] : 0;
    }
    case kPTZTermConstant: return m_iValueIndex[term];
    default: return 0;  // a BE term carries no value
  }
}

const BYTE* cPTZPaser::CalculateChecksum(const char* line, DWORD& length) {
  if (m_iProtocol == kPTZProtocolGEKalatel) return GE_KalatelChkSum(line, length);
  const int count = ParseBytes(line);
  length = static_cast<DWORD>(count);
  // A script without an address position addresses no byte.
  const bool hasAddress = m_iIDPos >= 1 && m_iIDPos <= count;
  // Addresses count from 1: start 1 and address 3 give 3, where the GE Kalatel form gives 4.
  const BYTE address = static_cast<BYTE>((m_iIDStart + m_dwAddrID - 1) & 0xFF);
  // The address goes in before the terms are read, because the rule may include its byte.
  if (hasAddress) m_byCheckArray[m_iIDPos - 1] = address;
  if (!m_bHaveChecksum || m_iValCount == 0) return m_byCheckArray;
  // Terms are folded from left to right without precedence: with bytes 2 and 3 as 0x81 and 0x01,
  // "$B2+$B3&$C0x7F" gives 0x82 & 0x7F = 0x02.
  int acc = TermValue(0, count);
  for (int i = 1; i < m_iValCount; ++i) {
    const int value = TermValue(i, count);
    switch (i < m_iOPCount ? m_OPCommand[i] : OP_EQ) {
      case OP_XOR: acc ^= value; break;
      case OP_OR: acc |= value; break;
      case OP_AND: acc &= value; break;
      case OP_PLUS: acc += value; break;
      case OP_MINUS: acc -= value; break;
      case OP_EQ: break;
    }
  }
  if (hasAddress) m_byCheckArray[m_iIDPos - 1] = address;
  // The mask wraps large and negative results alike: 0x144 is stored as 0x44, -1 as 0xFF.
  if (m_iChecksumPos >= 0 && m_iChecksumPos < count) m_byCheckArray[m_iChecksumPos] = static_cast<BYTE>(acc & 0xFF);
  return m_byCheckArray;
}

const BYTE* cPTZPaser::GE_KalatelChkSum(const char* line, DWORD& length) {
  const int count = ParseBytes(line);
  length = static_cast<DWORD>(count);
  if (m_iIDPos >= 1 && m_iIDPos <= count)
    m_byCheckArray[m_iIDPos - 1] = static_cast<BYTE>((m_iIDStart + m_dwAddrID) & 0xFF);
  if (count < 2) return m_byCheckArray;
  unsigned short sum = 0;
  for (int i = 1; i < count - 1; ++i) sum = static_cast<unsigned short>(sum + m_byCheckArray[i]);
  // A sum of 0x44 makes the last byte 0xBC; the outer mask turns the 0x100 of a zero sum into 0.
  m_byCheckArray[count - 1] = static_cast<BYTE>((0x100 - (sum & 0xFF)) & 0xFF);
  return m_byCheckArray;
}
