// How smtpkit::mailer lays its fields out as one message: addresses, the
// plain body's wire form, encoded header words, headers and MIME parts.
#include <cstdio>
#include <ctime>

#include "base/QvClock.h"
#include "events/smtp.h"

namespace smtpkit {

namespace {

const char kOuterBoundary[] = "bounds=_NextP_0056wi_0_8_ty789432_tp";
const char kInnerBoundary[] = "inner_jfd_0078hj_0_8_part_tp";
const char kCrlf[] = "\r\n";

void Put(std::vector<char>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void Put(std::vector<char>& out, const std::vector<char>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

bool EndsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The type line of an attachment, by the name's last four characters
// (case-sensitive, as the mails have always been typed).
std::string AttachmentType(const std::string& name) {
  if (name.size() > 3) {
    if (EndsWith(name, ".gif")) return "Content-Type: image/gif;";
    if (EndsWith(name, ".jpg") || EndsWith(name, "jpeg")) return "Content-Type: image/jpg;";
    if (EndsWith(name, ".txt")) return "Content-Type: text/plain;";
    if (EndsWith(name, ".bmp")) return "Content-Type: image/bmp;";
    if (EndsWith(name, ".htm") || EndsWith(name, "html")) return "Content-Type: text/html;";
    if (EndsWith(name, ".png")) return "Content-Type: image/png;";
    if (EndsWith(name, ".exe")) return "Content-Type: application/X-exectype-1;";
  }
  return "Content-Type: application/X-other-1;";
}

// "Date: 05 Mar 24 13:04:59 +0100" from the clock's local time. Month names
// are English whatever the locale, as mail readers expect.
std::string DateLine() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  tm t = QvLocalNow();
  if (t.tm_mon < 0 || t.tm_mon > 11) return "";
  long off = t.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  snprintf(buf, sizeof(buf), "Date: %02d %s %02d %02d:%02d:%02d %c%02ld%02ld", t.tm_mday, kMonths[t.tm_mon],
           t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec, sign, off / 60, off % 60);
  return buf;
}

void PutRecipientLine(std::vector<char>& out, const char* head,
                      const std::vector<std::pair<mailer::Address, short>>& recipients, short kind) {
  bool first = true;
  for (const auto& r : recipients) {
    if (r.second != kind) continue;
    Put(out, first ? std::string(head) : std::string(",\r\n "));
    Put(out, r.first.address);
    first = false;
  }
  if (!first) Put(out, kCrlf);
}

}  // namespace

mailer::Address mailer::parseaddress(const std::string& addresstoparse) {
  Address a;
  if (addresstoparse.empty()) return a;
  size_t lt = addresstoparse.find('<');
  size_t gt = addresstoparse.find('>');
  if ((lt == std::string::npos) != (gt == std::string::npos)) return a;
  if (lt == std::string::npos) {
    a.address = addresstoparse;
    return a;
  }
  if (gt > lt) a.address = addresstoparse.substr(lt + 1, gt - lt - 1);
  if (lt != 0) {
    a.name = addresstoparse.substr(0, lt);
  } else if (gt != std::string::npos && addresstoparse.size() - gt - 1 >= 2) {
    a.name = addresstoparse.substr(gt + 2);
    if (!a.name.empty() && a.name.back() == ' ') a.name.pop_back();
  }
  return a;
}

std::string mailer::getserveraddress(const std::string& toaddress) {
  size_t at = toaddress.find('@');
  if (at == std::string::npos || at + 1 >= toaddress.size()) return "";
  return toaddress.substr(at + 1);
}

void mailer::checkRFCcompat() {
  std::vector<char>& m = message;
  // Bare line feeds become CR LF.
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] == '\n' && (i == 0 || m[i - 1] != '\r')) {
      m.insert(m.begin() + static_cast<long>(i), '\r');
      ++i;
    }
  }
  // Lines longer than 998 characters are broken at a space where there is one,
  // before dots are escaped: a break could otherwise leave a line that is
  // a lone dot, which ends the data in the middle of the body.
  if (m.size() >= 1000) {
    size_t count = 1;
    for (size_t i = 0; i < m.size(); ++i, ++count) {
      if (i > 0 && m[i] == '\n' && m[i - 1] == '\r') {
        count = 0;
        continue;
      }
      if (count < 998 || i + 1 >= m.size()) continue;
      size_t at = i + 1;
      if (m[at] != ' ') {
        for (size_t back = 1; back <= 997 && back <= i; ++back) {
          if (m[i - back] == ' ') {
            at = i - back + 1;
            break;
          }
        }
      }
      if (at < m.size()) m.insert(m.begin() + static_cast<long>(at), '\r');
      if (at + 1 < m.size()) m.insert(m.begin() + static_cast<long>(at) + 1, '\n');
      i = at + 1;
      count = 0;
    }
  }
  // A line that starts with a dot gets a second one, so no line of the body
  // reads as the end of data.
  if (m.size() == 1 && m[0] == '.') {
    m.push_back('.');
  } else if (m.size() == 2 && m[0] == '.') {
    m.insert(m.begin(), '.');
  } else if (m.size() > 2 && m[0] == '.') {
    m.insert(m.begin(), '.');
  }
  if (m.size() > 2) {
    // Every line, not only those after the second character: a body that
    // starts with a line break and a lone dot would end the data early.
    for (size_t i = 0; i + 1 < m.size(); ++i) {
      if (m[i] == '\n' && m[i + 1] == '.') {
        m.insert(m.begin() + static_cast<long>(i) + 1, '.');
        i += 2;
      }
    }
  }
}

std::string mailer::encodeHeader(const std::string& input, const std::string& charset) {
  const std::string head = "=?" + charset + "?b?";
  // 75 characters per word: the head, "?=" and whole Base64 quads.
  size_t quads = (75 - head.size() - 2) / 4;
  size_t chunk = quads * 3;
  std::string out;
  size_t i = 0;
  do {
    size_t n = input.size() - i < chunk ? input.size() - i : chunk;
    // Never split a UTF-8 character between two words: a reader decodes
    // each word on its own.
    if (i + n < input.size()) {
      size_t back = 0;
      while (back < 3 && back < n && (static_cast<unsigned char>(input[i + n - back]) & 0xC0) == 0x80) ++back;
      if (back < n && (static_cast<unsigned char>(input[i + n - back]) & 0xC0) != 0x80) n -= back;
    }
    if (!out.empty()) out += "\r\n ";
    out += head + base64encode(input.substr(i, n), false) + "?=";
    i += n;
  } while (i < input.size());
  return out;
}

std::vector<char> mailer::makesmtpmessage() const {
  std::vector<char> out;
  if (!fromAddress.name.empty()) {
    Put(out, "From: " + fromAddress.address + " (" + encodeHeader(fromAddress.name, "utf-8") + ") \r\n");
  } else {
    Put(out, "From: " + fromAddress.address + kCrlf);
  }
  Put(out, "Reply-To: " + fromAddress.address + kCrlf);
  PutRecipientLine(out, "To: ", recipients, TO);
  PutRecipientLine(out, "Cc: ", recipients, Cc);

  const bool multipart = !attachments.empty() || !messageHTML.empty();
  if (multipart) {
    Put(out, std::string("MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"") + kOuterBoundary +
                 "\"\r\n");
  }
  std::string date = DateLine();
  if (!date.empty()) Put(out, date + kCrlf);
  Put(out, "Subject: " + encodeHeader(subject, "utf-8") + "\r\n\r\n");

  if (!multipart) {
    Put(out, message);
  } else {
    Put(out, std::string("This is a MIME encapsulated message\r\n\r\n--") + kOuterBoundary + kCrlf);
    if (messageHTML.empty()) {
      Put(out, "Content-type: text/plain; charset=utf-8\r\n\r\n");
      Put(out, message);
      Put(out, std::string("\r\n\r\n--") + kOuterBoundary + kCrlf);
    } else {
      Put(out, std::string("Content-Type: multipart/alternative;\r\n\tboundary=\"") + kInnerBoundary + "\"\r\n");
      Put(out, std::string("\r\n\r\n--") + kInnerBoundary + kCrlf);
      Put(out, "Content-type: text/plain; charset=utf-8\r\n\r\n");
      Put(out, message);
      Put(out, std::string("\r\n\r\n--") + kInnerBoundary + kCrlf);
      Put(out, "Content-type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n");
      Put(out, messageHTML);
      Put(out, std::string("\r\n\r\n--") + kInnerBoundary + "--\r\n");
      Put(out, std::string("\r\n--") + kOuterBoundary + (attachments.empty() ? "--\r\n" : "\r\n"));
    }
    for (size_t i = 0; i < attachments.size(); ++i) {
      const std::string& name = attachments[i].second;
      Put(out, AttachmentType(name) + "\r\n\tname=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n" +
                   "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n");
      Put(out, attachments[i].first);
      Put(out, std::string("\r\n\r\n--") + kOuterBoundary + (i + 1 == attachments.size() ? "--\r\n" : "\r\n"));
    }
  }
  Put(out, "\r\n.\r\n");
  return out;
}

}  // namespace smtpkit
