#!/usr/bin/env python3
"""Compares the pages of two builds' output and says how they differ.

usage: compare_links.py OLD NEW [--show N]

OLD and NEW are folders of pages (of quirlin or quirlin-site) made from the same guides by two
builds. Every HTML page of both is read; a line that differs must differ only in its hrefs (the
line with each href cut out is the same), and each href that changed must have led nowhere in OLD:
relative to the page (or to its <base href>), percent-decoded as a web server reads it, it named
no file of OLD. The changed hrefs are counted by what they became:
  contents   the Contents button or the up link, now a page of NEW
  address    a web or e-mail address (a scheme)
  node       another page of NEW
  still dead an href of NEW that leads nowhere either
Anything else is a fault, listed: a page of one build only, a line that differs beside its hrefs,
a changed href that worked in OLD. The top pages of a site (index, report, search) are left out.
The exit status is 1 when there is a fault.
"""
import argparse, difflib, os, re, sys, urllib.parse

HREF = re.compile(rb'href="([^"]*)"')
BASE = re.compile(rb'<base href="([^"]*)">')
SCHEME = re.compile(rb"[a-z][a-z0-9+.-]*:", re.I)


def pages_of(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in files:
            if name.lower().endswith((b".html", b".htm")):
                path = os.path.relpath(os.path.join(folder, name), root)
                if os.path.dirname(path) == b"" and os.path.exists(os.path.join(root, b".quirlin-site")):
                    continue
                if path.startswith(b"search" + os.sep.encode()):
                    continue
                found.add(path)
    return found


def leads_somewhere(root, page, base, href):
    if not href or href.startswith(b"#") or SCHEME.match(href):
        return True
    folder = os.path.dirname(os.path.join(root, page))
    if base is not None:
        folder = os.path.normpath(os.path.join(folder, urllib.parse.unquote_to_bytes(base)))
    path = urllib.parse.unquote_to_bytes(href.split(b"#")[0].split(b"?")[0])
    return os.path.exists(os.path.normpath(os.path.join(folder, path)))


def main():
    a = argparse.ArgumentParser()
    a.add_argument("old")
    a.add_argument("new")
    a.add_argument("--show", type=int, default=10)
    o = a.parse_args()
    old, new = os.fsencode(o.old), os.fsencode(o.new)
    counts = dict(pages=0, changed_pages=0, contents=0, address=0, node=0, still_dead=0)
    faults = []
    old_pages, new_pages = pages_of(old), pages_of(new)
    for page in sorted(old_pages ^ new_pages):
        faults.append(("only in " + ("OLD" if page in old_pages else "NEW"), page, b""))
    for page in sorted(old_pages & new_pages):
        counts["pages"] += 1
        a_text, b_text = open(os.path.join(old, page), "rb").read(), open(os.path.join(new, page), "rb").read()
        if a_text == b_text:
            continue
        counts["changed_pages"] += 1
        a_lines, b_lines = a_text.split(b"\n"), b_text.split(b"\n")
        base_a, base_b = BASE.search(a_text), BASE.search(b_text)
        base_a = base_a.group(1) if base_a else None
        base_b = base_b.group(1) if base_b else None
        for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a_lines, b_lines, autojunk=False).get_opcodes():
            if tag == "equal":
                continue
            if tag != "replace" or i2 - i1 != j2 - j1:
                faults.append(("lines added or removed", page, b"\n".join(a_lines[i1:i2] + [b"=>"] + b_lines[j1:j2])))
                continue
            for x, y in zip(a_lines[i1:i2], b_lines[j1:j2]):
                if HREF.sub(b"href", x) != HREF.sub(b"href", y):
                    faults.append(("differs beside its hrefs", page, x + b"\n=> " + y))
                    continue
                for h_old, h_new in zip(HREF.findall(x), HREF.findall(y)):
                    if h_old == h_new:
                        continue
                    if leads_somewhere(old, page, base_a, h_old):
                        faults.append(("a working href changed", page, h_old + b" => " + h_new))
                    elif SCHEME.match(h_new):
                        counts["address"] += 1
                    elif not leads_somewhere(new, page, base_b, h_new):
                        counts["still_dead"] += 1
                    elif b'rel="up"' in y or b">Contents</a>" in y or b'alt="Contents"' in y:
                        counts["contents"] += 1
                    else:
                        counts["node"] += 1
    print(", ".join(f"{k} {v}" for k, v in counts.items()) + f", faults {len(faults)}")
    for what, page, text in faults[: o.show]:
        print(f"{what}: {page.decode('latin-1')}\n  {text.decode('latin-1')[:400]}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
