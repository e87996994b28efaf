#!/usr/bin/python3
"""Reads one saved mail with Python's email package and prints what the
tests check, one "KEY value" line each (byte values in hex):

  HEADER <name> <raw value, folding kept as \\r\\n>
  SUBJECT <hex of the decoded subject>
  FROMNAME <hex of the decoded display name in the From comment>
  DATE <ISO date> or DATE-BAD
  TYPE <content type> ... per part, depth first
  PLAIN <hex>   HTML <hex>   ATTACH <filename> <content type> <hex>
"""
import email
import email.header
import email.policy
import email.utils
import re
import sys


def decode_words(text):
    out = b""
    for part, charset in email.header.decode_header(text):
        out += part if isinstance(part, bytes) else part.encode()
    return out


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    for name, value in msg.raw_items():
        print(f"HEADER {name} {value!r}")
    print(f"SUBJECT {decode_words(msg['Subject']).hex()}")
    m = re.search(r"\((.*)\)", msg["From"] or "", re.S)
    if m:
        print(f"FROMNAME {decode_words(m.group(1)).hex()}")
    try:
        print(f"DATE {email.utils.parsedate_to_datetime(msg['Date']).isoformat()}")
    except (TypeError, ValueError):
        print("DATE-BAD")
    for part in msg.walk():
        ctype = part.get_content_type()
        print(f"TYPE {ctype}")
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        fname = part.get_filename()
        if fname:
            print(f"ATTACH {fname} {ctype} {payload.hex()}")
        elif ctype == "text/plain":
            print(f"PLAIN {payload.hex()}")
        elif ctype == "text/html":
            print(f"HTML {payload.hex()}")


if __name__ == "__main__":
    main()
