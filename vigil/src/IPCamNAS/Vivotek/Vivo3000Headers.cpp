#include "IPCamNAS/Vivotek/Vivo3000Headers.h"

#include <cstring>

#include "base/QvAssert.h"

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  int days = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0);
  return d <= days;
}

BOOL Evaluate(int year, int month, int day, int hour, int minute, int second, int ms, int msLimit, DWORD& sec,
              DWORD& millisec) {
  if (!ValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    QV_ASSERT_FAILF("camera time %d-%d-%d %d:%d:%d", year, month, day, hour, minute, second);
    return FALSE;
  }
  if (ms > msLimit) QV_ASSERT_FAILF("camera milliseconds %d", ms);
  long long total = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                    hour * 3600 + minute * 60 + second + ms / 1000;
  sec = static_cast<DWORD>(total);
  millisec = static_cast<DWORD>(ms % 1000);
  return TRUE;
}

// Bits first..first+n-1 of data, bit 0 the most significant of byte 0.
DWORD Bits(const BYTE* data, int first, int n) {
  DWORD v = 0;
  for (int i = first; i < first + n; ++i) v = v << 1 | ((data[i / 8] >> (7 - i % 8)) & 1);
  return v;
}

}  // namespace

BOOL VIVO_3000_MEDIA_HEADER::Evaluate(DWORD& sec, DWORD& millisec, BYTE& tr) const {
  tr = 0;
  return ::Evaluate(m_year, m_month, m_day, m_hour, m_minute, m_second, m_millisec, 990, sec, millisec);
}

BOOL VIVO_3000_MPEG4_SHORT_HEADER::Evaluate(DWORD& sec, DWORD& millisec, BYTE& tr) const {
  tr = m_TR;
  return ::Evaluate(m_year, m_month, m_day, m_hour, m_minute, m_second, m_millisec, 998, sec, millisec);
}

BOOL vivoParseMediaHeader(const BYTE* d, int size, VIVO_3000_MEDIA_HEADER* h) {
  if (d == nullptr || size < 8) return FALSE;
  h->m_millisec = static_cast<WORD>(10 * (d[0] & 0x7F));
  h->m_second = d[1] & 0x3F;
  h->m_year = static_cast<WORD>(d[2] << 4 | d[3] >> 4);
  h->m_month = d[3] & 0x0F;
  h->m_day = d[4] >> 3;
  h->m_hour = static_cast<BYTE>((d[4] & 0x07) << 2 | d[5] >> 6);
  h->m_minute = d[5] & 0x3F;
  h->m_seqNo = static_cast<WORD>(d[6] | d[7] << 8);
  return h->m_millisec <= 990 && h->m_second <= 59 && h->m_year >= 1999 && h->m_year <= 4095 && h->m_month >= 1 &&
         h->m_month <= 12 && h->m_day >= 1 && h->m_day <= 31 && h->m_hour <= 23 && h->m_minute <= 59;
}

VivoShortHeaderResult vivoParseShortHeader(const BYTE* data, int size, int& dropped, VIVO_3000_MPEG4_SHORT_HEADER* h) {
  dropped = 0;
  if (data == nullptr || size < 24) return VIVO_SH_SHORT;
  int at = 0;
  while (Bits(data + at, 0, 22) != 32) {
    if (size - (at + 1) <= 23) return VIVO_SH_SHORT;
    ++at;
  }
  dropped = at;
  const BYTE* p = data + at;
  h->m_psc = Bits(p, 0, 22);
  h->m_year = static_cast<WORD>(Bits(p, 22, 12));
  h->m_month = static_cast<BYTE>(Bits(p, 34, 4));
  h->m_day = static_cast<BYTE>(Bits(p, 38, 5));
  h->m_hour = static_cast<BYTE>(Bits(p, 43, 5));
  const int minute = static_cast<int>(Bits(p, 48, 6));
  const int second = static_cast<int>(Bits(p, 54, 6));
  h->m_minute = static_cast<BYTE>(minute - 1);
  h->m_second = static_cast<BYTE>(second - 1);
  h->m_TR = static_cast<BYTE>(Bits(p, 60, 8));
  h->m_DO = static_cast<BYTE>(Bits(p, 71, 1));
  h->m_AW = static_cast<BYTE>(Bits(p, 72, 3));
  h->m_DI = static_cast<BYTE>(Bits(p, 75, 1));
  h->m_ptype = static_cast<WORD>(Bits(p, 76, 13));
  h->m_millisec = static_cast<WORD>(Bits(p, 141, 10));
  const bool ok = h->m_year >= 1999 && h->m_year <= 4095 && h->m_month >= 1 && h->m_month <= 12 && h->m_day >= 1 &&
                  h->m_day <= 31 && h->m_hour <= 23 && minute >= 1 && minute <= 60 && second >= 1 && second <= 60 &&
                  h->m_millisec <= 999;
  return ok ? VIVO_SH_OK : VIVO_SH_OUT_OF_RANGE;
}
