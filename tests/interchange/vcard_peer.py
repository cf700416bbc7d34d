#!/usr/bin/python3
"""vCards through python3-vobject, a parser no one here wrote.

  vcard_peer.py parse FILE   every card of FILE as JSON: a list of cards, each a list of
                             properties {"name", "params", "value"}; N and ADR give their parts
                             as lists, CATEGORIES its names
  vcard_peer.py write        cards described on stdin as JSON (the same shape) written by
                             vobject to stdout, UTF-8
"""
import json
import sys

import vobject

NAME_PARTS = ["family", "given", "additional", "prefix", "suffix"]
ADDRESS_PARTS = ["box", "extended", "street", "city", "region", "code", "country"]


def parse(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    cards = []
    for card in vobject.readComponents(text):
        properties = []
        for child in card.getChildren():
            value = child.value
            if child.name == "N":
                value = [getattr(value, part) for part in NAME_PARTS]
            elif child.name == "ADR":
                value = [getattr(value, part) for part in ADDRESS_PARTS]
            properties.append({"name": child.name, "params": child.params, "value": value})
        cards.append(properties)
    json.dump(cards, sys.stdout, ensure_ascii=False)


def write():
    cards = json.load(sys.stdin)
    out = []
    for properties in cards:
        card = vobject.vCard()
        for p in properties:
            child = card.add(p["name"].lower())
            value = p["value"]
            if p["name"].upper() == "N":
                child.value = vobject.vcard.Name(**dict(zip(NAME_PARTS, value)))
            elif p["name"].upper() == "ADR":
                child.value = vobject.vcard.Address(**dict(zip(ADDRESS_PARTS, value)))
            else:
                child.value = value
            for key, values in p.get("params", {}).items():
                child.params[key.upper()] = values
        out.append(card.serialize())
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    if sys.argv[1] == "parse":
        parse(sys.argv[2])
    else:
        write()
