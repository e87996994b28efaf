#include "base/Base64Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/TestRoot.h"

namespace {

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};
using CBlock = std::unique_ptr<char, FreeDeleter>;

std::string EncodeText(const std::string& bytes, bool breakLines) {
  CBase64Utils b64;
  std::vector<char> in(bytes.begin(), bytes.end());  // exact size: ASan sees any overrun
  CBlock out(b64.Encode(in.data(), static_cast<int>(in.size()), breakLines));
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(b64.ErrorCode, 0);
  return out ? std::string(out.get()) : std::string();
}

struct DecodeResult {
  std::string bytes;
  int error;
};

// Decodes the first count characters of text, handing over a copy of exactly
// text.size() bytes with no terminator.
DecodeResult DecodeText(const std::string& text, int count) {
  CBase64Utils b64;
  std::unique_ptr<char[]> in(new char[text.size() ? text.size() : 1]);
  memcpy(in.get(), text.data(), text.size());
  int n = count;
  CBlock out(b64.Decode(in.get(), &n));
  EXPECT_NE(out, nullptr);
  if (!out) return {"", -1};
  EXPECT_EQ(out.get()[n], '\0');
  return {std::string(out.get(), static_cast<size_t>(n)), b64.ErrorCode};
}

DecodeResult DecodeText(const std::string& text) { return DecodeText(text, static_cast<int>(text.size())); }

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

TEST(Base64, EncodeTable) {
  const std::string line = Repeat("eHh4", 19);  // 57 'x' bytes, 76 characters
  struct {
    std::string in;
    bool breakLines;
    std::string out;
  } cases[] = {
      {"abc", false, "YWJj"},
      {"a", false, "YQ=="},
      {"ab", false, "YWI="},
      {"", false, ""},
      {"", true, ""},
      {"user:pass", false, "dXNlcjpwYXNz"},
      {std::string("\xff\x00\xfe", 3), false, "/wD+"},
      {std::string(57, 'x'), false, line},
      {std::string(57, 'x'), true, line + "\r\n"},
      {std::string(58, 'x'), true, line + "\r\neA=="},
      {std::string(59, 'x'), true, line + "\r\neHg="},
      {std::string(114, 'x'), true, line + "\r\n" + line + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeText(c.in, c.breakLines), c.out) << "input size " << c.in.size() << " break " << c.breakLines;
  }
}

TEST(Base64, EncodeBlockSizeFormula) {
  // The caller-visible block is calloc'ed with room for the text, its breaks
  // and slack; a text never reaches past it (ASan would report it).
  std::mt19937 rng(7);
  for (int n = 0; n < 400; ++n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = EncodeText(bytes, true);
    int a = 4 * n / 3;
    EXPECT_LT(text.size(), static_cast<size_t>(a + (a / 76) * 2 + 10)) << n;
  }
}

TEST(Base64, DecodeTable) {
  struct {
    std::string in;
    int count;
    std::string out;
    int error;
  } cases[] = {
      {"YWI=", 4, "ab", 0},
      {"YQ==", 4, "a", 0},
      {"YWJj", 4, "abc", 0},
      {"YW\r\nJj", 6, "abc", 0},
      {"YW Jj", 5, "abc", 1},
      {"YWJj\r\n", 6, "abc", 0},
      {"YWJj", 2, "a", 0},
      {"YWJj", 0, "", 0},
      {"Y", 1, "", 0},          // a lone final character carries no byte
      {"YWJjZ", 5, "abc", 0},   // nor does one after full groups
      {"YQ==YWJj", 8, "a", 0},  // "=" ends the text
      {"=YWJj", 5, "", 0},
      {"YW*Jj=junk", 10, "abc", 1},
      {std::string("YW\0Jj", 5), 5, "abc", 1},  // NUL is junk, not an end
      {"/wD+", 4, std::string("\xff\x00\xfe", 3), 0},
  };
  for (const auto& c : cases) {
    DecodeResult r = DecodeText(c.in, c.count);
    EXPECT_EQ(r.bytes, c.out) << c.in << " / " << c.count;
    EXPECT_EQ(r.error, c.error) << c.in << " / " << c.count;
  }
}

TEST(Base64, BadArgumentsGiveEmptyResults) {
  {
    CBase64Utils b64;
    CBlock out(b64.Encode(nullptr, 10, true));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out.get(), "");
    EXPECT_EQ(b64.ErrorCode, 1);
  }
  {
    CBase64Utils b64;
    char in[] = "abc";
    CBlock out(b64.Encode(in, -5, false));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out.get(), "");
    EXPECT_EQ(b64.ErrorCode, 1);
  }
  {
    CBase64Utils b64;
    int n = 8;
    CBlock out(b64.Decode(nullptr, &n));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(b64.ErrorCode, 1);
  }
  {
    CBase64Utils b64;
    char in[] = "YWJj";
    int n = -1;
    CBlock out(b64.Decode(in, &n));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out.get()[0], '\0');
    EXPECT_EQ(b64.ErrorCode, 1);
  }
  {
    CBase64Utils b64;
    char in[] = "YWJj";
    EXPECT_EQ(b64.Decode(in, nullptr), nullptr);
  }
}

// Random junk: the result is what the alphabet characters before the first
// "=" decode to, and ErrorCode tells whether anything but CR/LF was skipped.
TEST(Base64, JunkDecodesItsAlphabetCharacters) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int round = 0; round < 300; ++round) {
    std::string junk(rng() % 100, '\0');
    for (auto& c : junk) c = static_cast<char>(rng() % 4 ? alphabet[rng() % 64] : rng());
    std::string clean;
    bool skipped = false;
    for (char c : junk) {
      if (c == '=') break;
      if (alphabet.find(c) != std::string::npos) {
        clean += c;
      } else if (c != '\r' && c != '\n') {
        skipped = true;
      }
    }
    DecodeResult r = DecodeText(junk);
    DecodeResult want = DecodeText(clean);
    EXPECT_EQ(r.bytes, want.bytes);
    EXPECT_EQ(r.error, skipped ? 1 : 0);
    EXPECT_EQ(r.bytes.size(), clean.size() / 4 * 3 + (clean.size() % 4 ? clean.size() % 4 - 1 : 0));
  }
}

// Our encoder and decoder against coreutils base64 on random buffers, with and
// without line breaks (coreutils breaks with LF and always ends a line).
TEST(Base64, MatchesCoreutils) {
  if (!vigiltest::HaveTool("base64")) GTEST_SKIP() << "coreutils base64 missing";
  vigiltest::CTestRoot root;
  const std::string bin = root.Path("/in.bin");
  const std::string txt = root.Path("/in.txt");
  std::mt19937 rng(2024);
  std::vector<int> sizes = {0, 1, 2, 3, 4, 56, 57, 58, 113, 114, 115, 1000, 4096};
  for (int i = 0; i < 12; ++i) sizes.push_back(static_cast<int>(rng() % 3000));
  for (int n : sizes) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    ASSERT_TRUE(vigiltest::WriteFile(bin, bytes));

    std::string flat, wrapped;
    ASSERT_EQ(vigiltest::RunCommand("base64 -w 0 '" + bin + "'", &flat), 0);
    ASSERT_EQ(vigiltest::RunCommand("base64 -w 76 '" + bin + "'", &wrapped), 0);
    EXPECT_EQ(EncodeText(bytes, false), flat) << n;

    std::string ours = EncodeText(bytes, true);
    std::string lf;
    for (char c : ours) {
      if (c != '\r') lf += c;
    }
    if (!lf.empty() && lf.back() != '\n') lf += '\n';
    EXPECT_EQ(lf, wrapped) << n;

    EXPECT_EQ(DecodeText(wrapped).bytes, bytes) << n;
    EXPECT_EQ(DecodeText(ours).bytes, bytes) << n;
    ASSERT_TRUE(vigiltest::WriteFile(txt, ours));
    std::string back;
    // -i: coreutils refuses the CR of our line breaks as garbage.
    ASSERT_EQ(vigiltest::RunCommand("base64 -d -i '" + txt + "'", &back), 0);
    EXPECT_EQ(back, bytes) << n;
  }
}

}  // namespace
