#!/usr/bin/env python3
"""The dead links of a site that quirlin-site wrote, counted once per target.

usage: bench/deadlinks.py SITE [--sitecheck PATH] [--json OUT] [--show N]
       bench/deadlinks.py --selftest

sitecheck.py (../shared/tools) counts every href that leads nowhere: a page whose Contents and both
Browse buttons lead to one missing page counts three dead navigation hrefs, and its head repeats
them as three dead <link> hrefs (counted apart, as dead_head). This script prints sitecheck's own
figures when it finds the script, and then counts each missing target once per page, the head
apart from the body:

  targets        pages that link it and missing files, summed over the pages: one per missing file a
                 page's body (bar and text) links, however many of its hrefs lead there
  targets_own    of those, files in the folder of the page's own guide (a node it lacks, a button)
  targets_other  of those, files elsewhere (another guide, a copy of a file)
  head_only      missing files that a page's head links and its body does not (a fault of the head)
  files          missing files that the pages' bodies link, each counted once, however many pages do
  files_own, files_other   the same split

An href is read as sitecheck reads it: relative to the page's folder, percent-decoded, its fragment
cut off; addresses with a scheme, mail links and pure fragments are not checked; index.html and
the report pages at the site's top are not walked, nor web pages copied from the sources.
"""
import argparse
import importlib.util
import json
import os
import re
import sys
import tempfile
import urllib.parse

HREF = re.compile(rb'href="([^"]*)"', re.I)
GENERATOR = re.compile(rb'<meta name="Generator" content="Quirlin', re.I)
SCHEME = re.compile(rb"[a-z][a-z0-9+.-]*:", re.I)

here = os.path.dirname(os.path.abspath(__file__))
default_sitecheck = os.path.normpath(os.path.join(here, "..", "..", "shared", "tools", "sitecheck.py"))


def guide_folders(site):
    """The guides' folders, from the index's links to their first pages (as sitecheck finds them)."""
    guides = set()
    index = os.path.join(site, b"index.html")
    if os.path.exists(index):
        for h in HREF.findall(open(index, "rb").read()):
            if not SCHEME.match(h) and not h.startswith(b"#"):
                target = os.path.join(site, urllib.parse.unquote_to_bytes(h.split(b"#")[0]))
                guides.add(os.path.dirname(os.path.normpath(target)))
    return guides


def count(site, show=0):
    site = os.path.abspath(site).encode()
    guides = guide_folders(site)
    f = dict(pages=0, targets=0, targets_own=0, targets_other=0, head_only=0, files=0, files_own=0, files_other=0)
    missing = {}   # missing file -> whether it lies in the folder of a linking page's guide
    examples = []
    for folder, dirs, files in os.walk(site):
        dirs.sort()
        for name in sorted(files):
            if not name.lower().endswith((b".html", b".htm")) or folder == site:
                continue
            path = os.path.join(folder, name)
            page = open(path, "rb").read()
            if not GENERATOR.search(page[:4096]):
                continue
            f["pages"] += 1
            guide = folder
            while guide not in guides and len(guide) > len(site):
                guide = os.path.dirname(guide)
            if guide not in guides:
                guide = folder
            body_at = page.find(b"<body")
            head, body = set(), set()
            for hit in HREF.finditer(page):
                h = hit.group(1)
                if not h or SCHEME.match(h) or h.startswith(b"#"):
                    continue
                target = os.path.normpath(os.path.join(folder, urllib.parse.unquote_to_bytes(h.split(b"#")[0])))
                if os.path.exists(target):
                    continue
                (head if hit.start() < body_at else body).add(target)
            for target in sorted(body):
                own = os.path.dirname(target) == guide
                f["targets"] += 1
                f["targets_own" if own else "targets_other"] += 1
                missing[target] = missing.get(target, False) or own
                if len(examples) < show:
                    examples.append((path[len(site) + 1:].decode("latin-1"), target[len(site) + 1:].decode("latin-1")))
            f["head_only"] += len(head - body)
    f["files"] = len(missing)
    f["files_own"] = sum(1 for own in missing.values() if own)
    f["files_other"] = f["files"] - f["files_own"]
    return f, examples


def shipped_figures(site, path):
    """sitecheck's own figures, or None when the script is not there."""
    if not os.path.exists(path):
        return None
    found = importlib.util.spec_from_file_location("sitecheck", path)
    sitecheck = importlib.util.module_from_spec(found)
    found.loader.exec_module(sitecheck)
    return sitecheck.check(site)[0]


def selftest():
    """A guide folder of two pages: three buttons and three head links to one missing page, a body
    link to another guide's missing page twice; a second page with the same two. The counts are
    known by hand."""
    with tempfile.TemporaryDirectory() as top:
        g = os.path.join(top, "A.guide")
        os.makedirs(g)
        os.makedirs(os.path.join(top, "B.guide"))
        open(os.path.join(top, "index.html"), "w").write('<a href="A.guide/main.html">A</a>')
        head = '<html><head><meta name="Generator" content="Quirlin 3.7">'
        links = ''.join(f'<link rel="{r}" href="gone.html">' for r in ("up", "previous", "next"))
        bar = '<a href="gone.html">Contents</a> <a href="gone.html">&lt;</a> <a href="gone.html">&gt;</a><hr>'
        text = '<a href="../B.guide/x.html">x</a> <a href="../B.guide/x.html#n">x</a> <a href="main.html">me</a>'
        for name in ("main.html", "two.html"):
            open(os.path.join(g, name), "w").write(head + links + '</head><body>' + bar + text + '</body></html>')
        open(os.path.join(g, "three.html"), "w").write(head + '<link rel="next" href="only.html"></head><body></body>')
        f, _ = count(top)
        expected = dict(pages=3, targets=4, targets_own=2, targets_other=2, head_only=1, files=2, files_own=1,
                        files_other=1)
        if f != expected:
            print("selftest failed:", f, "expected", expected)
            return 1
        print("selftest passed")
        return 0


def main():
    a = argparse.ArgumentParser()
    a.add_argument("site", nargs="?")
    a.add_argument("--sitecheck", default=default_sitecheck)
    a.add_argument("--json")
    a.add_argument("--show", type=int, default=0)
    a.add_argument("--selftest", action="store_true")
    o = a.parse_args()
    if o.selftest:
        return selftest()
    if not o.site:
        a.error("a site is needed")
    shipped = shipped_figures(o.site, o.sitecheck)
    if shipped is None:
        print("sitecheck: not found at " + o.sitecheck)
    else:
        print("sitecheck: " + ", ".join(f"{k} {v}" for k, v in shipped.items()))
    f, examples = count(o.site, o.show)
    for e in examples:
        print("dead:", *e)
    if o.json:
        json.dump({"sitecheck": shipped, "targets": f}, open(o.json, "w"))
    print("targets: " + ", ".join(f"{k} {v}" for k, v in f.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
