#!/usr/bin/env python3
"""A second CardDAV client for the sync tests, written apart from the program.

    dav_peer.py <address-book-url> <user> <password> put <name>     (card on stdin)
    dav_peer.py <address-book-url> <user> <password> delete <name>
    dav_peer.py <address-book-url> <user> <password> dump

dump prints every card of the address book as JSON ({name: card text}) after checking each
with python3-vobject; a card vobject cannot read ends it with status 3 and the reason.
"""
import base64
import json
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

import vobject


def request(method, url, user, password, body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method)
    token = base64.b64encode(f"{user}:{password}".encode()).decode()
    req.add_header("Authorization", "Basic " + token)
    for k, v in (headers or {}).items():
        req.add_header(k, v)
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, r.read(), r.headers
    except urllib.error.HTTPError as e:
        return e.code, e.read(), e.headers


def main():
    book, user, password, command = sys.argv[1:5]
    if not book.endswith("/"):
        book += "/"
    if command == "put":
        name = sys.argv[5]
        status, _, headers = request("PUT", book + name, user, password, sys.stdin.buffer.read(),
                                     {"Content-Type": "text/vcard; charset=utf-8"})
        print(status, headers.get("ETag", ""))
        return 0 if status in (200, 201, 204) else 1
    if command == "delete":
        status, _, _ = request("DELETE", book + sys.argv[5], user, password)
        print(status)
        return 0 if status in (200, 204) else 1
    if command == "dump":
        body = b'<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>'
        status, answer, _ = request("PROPFIND", book, user, password, body, {"Depth": "1"})
        if status != 207:
            print("PROPFIND", status, file=sys.stderr)
            return 2
        ns = {"d": "DAV:"}
        base = urllib.parse.urlparse(book)
        cards = {}
        for response in ET.fromstring(answer).findall("d:response", ns):
            href = response.find("d:href", ns).text
            if not href.endswith(".vcf"):
                continue
            status, card, _ = request("GET", f"{base.scheme}://{base.netloc}{href}", user, password)
            text = card.decode("utf-8")
            try:
                parsed = vobject.readOne(text)
                parsed.fn.value  # every card needs a formatted name
            except Exception as e:  # noqa: BLE001 - any failure is the finding
                print(f"{href}: vobject cannot read the card: {e}\n{text}", file=sys.stderr)
                return 3
            cards[href.rsplit("/", 1)[-1]] = text
        json.dump(cards, sys.stdout, ensure_ascii=False)
        return 0
    print("unknown command", command, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
