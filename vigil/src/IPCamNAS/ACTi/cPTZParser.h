// The PTZ protocol scripts of ACTi heads: the line reader of a script file
// and the parser that turns one command line ("PANLEFT;1;0;0xFF,0x01,...")
// into the bytes for the head, with its address byte and checksum byte as
// the script's "ADDRIDSTART", "ADDRIDPOS" and "CHECKSUM" lines say.
//
// A checksum rule is a target byte, "=", then terms ($B<n> a byte of the
// command, $C0x<hex> a constant, $BE accepted without a value) joined by
// "^", "&", "|", "+" or "-": "$B7=$B2+$B3+$B4+$B5+$B6" makes byte 7 the low
// 8 bits of the sum of bytes 2 to 6.
//
// Every buffer is fixed: a script line holds at most 127 characters, a
// command at most 64 bytes, a rule at most 128 terms; positions outside the
// command's bytes are not written.
//
// Not thread-safe: a parser belongs to one PTZ device, used by one thread
// at a time.
#pragma once

#include <cstdio>

#include "base/Types.h"

constexpr int kPTZLineChars = 127;
constexpr int kPTZCommandBytes = 64;
constexpr int kPTZRuleTerms = 128;

enum CHECKSUM_OP { OP_XOR = 0, OP_OR = 1, OP_AND = 2, OP_PLUS = 3, OP_MINUS = 4, OP_EQ = 5 };

// Term types of a rule.
constexpr BYTE kPTZTermByte = 11;
constexpr BYTE kPTZTermConstant = 12;
constexpr BYTE kPTZTermBE = 14;
// m_iProtocol of the GE Kalatel scripts, whose checksum is their own.
constexpr int kPTZProtocolGEKalatel = 12;

// Splits string in place at every character of delimiters; each token after
// the first loses its leading blanks and tabs. Two delimiters in a row give
// an empty token, one at the very end none. At most maxTokens are stored;
// the result is their count.
int StringToken(char* string, const char* delimiters, char** tokens, int maxTokens);

// The next non-empty script line of file into buffer (size bytes, at most
// 128 used): one trailing LF or CR removed, a comment from '#' on dropped,
// blanks and tabs trimmed. A longer line comes as several. Null at the end.
char* GetString(char* buffer, int size, FILE* file);
// The same cleaning of a line already in memory (a leading line end is
// dropped too); null when nothing is left.
char* GetString(char* buffer, int size, const char* text);

class cPTZPaser {
 public:
  cPTZPaser();

  // Parses a "CHECKSUM;<rule>" line and keeps addrId as the head's
  // address. TRUE when the rule is well formed (it is used either way);
  // FALSE, no checksum, without a rule.
  BOOL SetChecksumRule(const char* line, DWORD addrId);
  // The bytes of a command line with address and checksum filled in, and
  // their count in length (0 for a line without a byte list). The bytes
  // stay valid until the next computation.
  const BYTE* CalculateChecksum(const char* line, DWORD& length);
  // The GE Kalatel form: the address is ADDRIDSTART + address, and the last
  // byte makes bytes 2 to n-1 sum to zero.
  const BYTE* GE_KalatelChkSum(const char* line, DWORD& length);

  int m_iInterval;
  int m_iChecksumPos;  // 0-based
  int m_iIDStart;
  int m_iIDPos;  // 1-based; 0: no address byte
  int m_iValCount;
  int m_iOPCount;
  int m_iValueIndex[kPTZRuleTerms];
  int m_dwAddrID;
  int m_iMousePTZ;
  int m_iProtocol;
  BYTE m_byValueType[kPTZRuleTerms];
  CHECKSUM_OP m_OPCommand[kPTZRuleTerms];
  bool m_bHaveChecksum;
  BYTE m_byCheckArray[kPTZCommandBytes];
  char m_caPanel[128];

 private:
  // The byte list of a command line into m_byCheckArray; its count.
  int ParseBytes(const char* line);
  int TermValue(int term, int count) const;
};
