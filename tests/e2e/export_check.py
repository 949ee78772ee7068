#!/usr/bin/env python3
"""Reads what ruko --export wrote, as other programs would.

  export_check.py mbox FILE EXPECTED_COUNT   prints one line per message:
      Message-ID, In-Reply-To, Date, Subject, first body line (UTF-8)
  export_check.py dom FILE                   a page as a browser dumped it:
      prints "lang L", "scripts N" and its nesting as "NEST" lines
  export_check.py site DIR                   walks every page from
      index.html: every link resolves to a file of the site, no page has
      a script or an outside resource; prints "pages N", then per board
      page the nesting of its items as "parent > child" subject pairs.

Exit status 1 with a message on the first fault found.
"""
import email.header
import email.utils
import html.parser
import mailbox
import os
import sys
import urllib.parse


def fault(text):
    print("FAULT: " + text)
    sys.exit(1)


def decoded(value):
    if value is None:
        return ""
    return str(email.header.make_header(email.header.decode_header(value)))


def check_mbox(path, expected):
    box = mailbox.mbox(path, create=False)
    messages = list(box)
    if expected >= 0 and len(messages) != expected:
        fault(f"{len(messages)} messages, expected {expected}")
    for m in messages:
        for name in ("From", "Date", "Subject", "Message-ID", "X-Board", "X-Ruko-Log"):
            if m[name] is None:
                fault(f"a message without {name}: {m.get('Message-ID')}")
        if m.get_content_charset() != "utf-8":
            fault("charset " + str(m.get_content_charset()))
        body = m.get_payload(decode=True).decode("utf-8")  # raises on bad UTF-8
        if "\r" in body:
            fault("a CR in a body")
        date = email.utils.parsedate_to_datetime(m["Date"])
        first = body.split("\n", 1)[0]
        print("\t".join([m["Message-ID"], m.get("In-Reply-To", "-"), date.isoformat(),
                         decoded(m["Subject"]), decoded(m["From"]), decoded(m["X-Board"]),
                         first]))
        for line in body.split("\n"):
            print("BODY\t" + m["Message-ID"] + "\t" + line)


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.faults = []
        self.lang = None
        self.stack = []      # open li items: [subject text]
        self.pairs = []
        self.in_a = False
        self.text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "html":
            self.lang = a.get("lang")
        if tag in ("script", "iframe", "object", "embed", "img", "link"):
            self.faults.append("<" + tag + ">")
        for key, value in attrs:
            if key.startswith("on"):
                self.faults.append("handler " + key)
            if key in ("src",) and value:
                self.faults.append("src " + value)
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
            self.in_a = True
            self.text = ""
        if tag == "li":
            self.stack.append(None)

    def handle_endtag(self, tag):
        if tag == "a" and self.in_a:
            self.in_a = False
            if self.stack and self.stack[-1] is None:
                self.stack[-1] = self.text
                if len(self.stack) > 1:
                    self.pairs.append((self.stack[-2], self.text))
        if tag == "li" and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if self.in_a:
            self.text += data


def check_site(root):
    root = os.path.realpath(root)
    todo = [os.path.join(root, "index.html")]
    seen = set()
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        if not os.path.isfile(path):
            fault("a link to a missing page: " + path)
        with open(path, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")  # raises on bad UTF-8
        p = Page()
        p.feed(text)
        if p.lang != "ja":
            fault(path + ": lang is " + str(p.lang))
        if p.faults:
            fault(path + ": " + ", ".join(p.faults))
        for href in p.links:
            target = urllib.parse.urlsplit(href)
            if target.scheme or target.netloc:
                fault(path + ": an outside link " + href)
            file = os.path.realpath(os.path.join(os.path.dirname(path),
                                                 urllib.parse.unquote(target.path)))
            if not file.startswith(root + os.sep):
                fault(path + ": a link out of the site " + href)
            if target.fragment:
                with open(file, encoding="utf-8") as f:
                    if f'id="{target.fragment}"' not in f.read():
                        fault(path + ": no anchor for " + href)
            todo.append(file)
        for parent, child in p.pairs:
            print("NEST\t" + os.path.relpath(path, root) + "\t" + parent + "\t" + child)
    every = set()
    for d, _, files in os.walk(root):
        for name in files:
            every.add(os.path.realpath(os.path.join(d, name)))
    if every - seen:
        fault("pages no link reaches: " + ", ".join(sorted(every - seen)))
    print("pages", len(seen))


def main():
    if sys.argv[1] == "mbox":
        check_mbox(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "dom":
        p = Page()
        with open(sys.argv[2], encoding="utf-8") as f:
            p.feed(f.read())
        print("lang", p.lang)
        print("scripts", sum(1 for x in p.faults if x == "<script>"))
        for parent, child in p.pairs:
            print("NEST\t" + parent + "\t" + child)
    elif sys.argv[1] == "site":
        check_site(sys.argv[2])
    else:
        fault("unknown check " + sys.argv[1])


if __name__ == "__main__":
    main()
