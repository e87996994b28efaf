#include "clientkit/platform/CodePage.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "clientkit/platform/PlatformSettings.h"

namespace clientkit {

namespace {

// The Windows buffers of the two in-place conversions: 128 UTF-16 units and
// 128 ANSI bytes, each with its terminating zero; 768 UTF-8 bytes.
constexpr size_t kMaxUnits = 128;
constexpr size_t kMaxAnsiBytes = 128;
constexpr size_t kMaxUtf8Bytes = 768;

std::string IconvName(UINT cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 54936: return "GB18030";
    default: break;
  }
  if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
  return "CP" + std::to_string(cp);
}

// Runs in through cd. With replace, an input character the target lacks
// becomes "?" (one UTF-8 character skipped); otherwise it fails.
bool Convert(iconv_t cd, const std::string& in, std::string& out, bool replace) {
  std::string result;
  char buf[256];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool flushed = false;
  while (!flushed) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    // Once the input is used up, one more call writes any shift state out.
    const bool flush = srcLeft == 0;
    const size_t rc = flush ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    result.append(buf, static_cast<size_t>(dst - buf));
    if (rc != static_cast<size_t>(-1)) {
      flushed = flush;
      continue;
    }
    if (err == E2BIG) continue;
    if (err == EILSEQ && replace && !flush) {
      // Valid UTF-8 (checked before) that the target lacks: skip one character.
      const unsigned char lead = static_cast<unsigned char>(*src);
      size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (len > srcLeft) len = srcLeft;
      src += len;
      srcLeft -= len;
      result += '?';
      continue;
    }
    return false;
  }
  out.swap(result);
  return true;
}

bool ConvertBetween(const std::string& to, const std::string& from, const std::string& in, std::string& out,
                    bool replace) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool ok = Convert(cd, in, out, replace);
  iconv_close(cd);
  return ok;
}

// Strictly valid UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); counts the UTF-16 units the text takes.
bool Utf16Units(const std::string& s, size_t& units) {
  units = 0;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF5) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return true;
}

struct LocaleCodePage {
  const char* lang;     // language code of the locale name
  const char* country;  // null: any country
  UINT codePage;
};

// Windows' ANSI code pages by language; the first match wins.
const LocaleCodePage kLocaleCodePages[] = {
    {"zh", "TW", 950},     {"zh", "HK", 950},     {"zh", "MO", 950},     {"zh", nullptr, 936},  {"ja", nullptr, 932},
    {"ko", nullptr, 949},  {"th", nullptr, 874},  {"vi", nullptr, 1258}, {"ru", nullptr, 1251}, {"uk", nullptr, 1251},
    {"be", nullptr, 1251}, {"bg", nullptr, 1251}, {"mk", nullptr, 1251}, {"sr", nullptr, 1251}, {"kk", nullptr, 1251},
    {"el", nullptr, 1253}, {"tr", nullptr, 1254}, {"az", nullptr, 1254}, {"he", nullptr, 1255}, {"iw", nullptr, 1255},
    {"ar", nullptr, 1256}, {"fa", nullptr, 1256}, {"ur", nullptr, 1256}, {"lt", nullptr, 1257}, {"lv", nullptr, 1257},
    {"et", nullptr, 1257}, {"pl", nullptr, 1250}, {"cs", nullptr, 1250}, {"sk", nullptr, 1250}, {"hu", nullptr, 1250},
    {"sl", nullptr, 1250}, {"hr", nullptr, 1250}, {"ro", nullptr, 1250}, {"sq", nullptr, 1250}, {"bs", nullptr, 1250},
};

std::string LocaleFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

}  // namespace

UINT DefaultAnsiCodePage() {
  const std::string name = LocaleFromEnvironment();
  const std::string lang = name.substr(0, name.find_first_of("_.@"));
  std::string country;
  const size_t us = name.find('_');
  if (us != std::string::npos) country = name.substr(us + 1, name.find_first_of(".@", us) - us - 1);
  for (const LocaleCodePage& e : kLocaleCodePages) {
    if (lang == e.lang && (e.country == nullptr || country == e.country)) return e.codePage;
  }
  return 1252;
}

UINT AnsiCodePage() {
  const UINT cp = GetPlatformSettings().ansiCodePage;
  return cp != 0 ? cp : DefaultAnsiCodePage();
}

bool CodePageToUtf8(UINT codePage, const std::string& in, std::string& out) {
  return ConvertBetween("UTF-8", IconvName(codePage), in, out, false);
}

bool Utf8ToCodePage(UINT codePage, const std::string& in, std::string& out) {
  size_t units;
  if (!Utf16Units(in, units)) return false;
  return ConvertBetween(IconvName(codePage), "UTF-8", in, out, true);
}

std::string InitLocale() {
  const char* set = setlocale(LC_ALL, "");
  if (set == nullptr) set = setlocale(LC_ALL, "C.UTF-8");
  if (set == nullptr) set = setlocale(LC_ALL, nullptr);
  return set != nullptr ? set : "";
}

void AnsiToUtf8(std::string& text) {
  std::string utf8;
  size_t units = 0;
  if (!CodePageToUtf8(AnsiCodePage(), text, utf8) || !Utf16Units(utf8, units) || units + 1 > kMaxUnits ||
      utf8.size() + 1 > kMaxUtf8Bytes) {
    text.clear();
    return;
  }
  text.swap(utf8);
}

void Utf8ToAnsi(std::string& text) {
  std::string ansi;
  size_t units = 0;
  if (!Utf16Units(text, units) || units + 1 > kMaxUnits || !Utf8ToCodePage(AnsiCodePage(), text, ansi) ||
      ansi.size() + 1 > kMaxAnsiBytes) {
    text.clear();
    return;
  }
  text.swap(ansi);
}

}  // namespace clientkit
