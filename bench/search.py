#!/usr/bin/env python3
"""Measures the site's search on a site of a collection (by default
../shared/archive-sample): the bytes of the search files against the site's,
the bytes one query loads over HTTP (search page and scripts included, a
fresh browser profile for each query), the time from asking for the search
page to its results in headless Chromium (performance.now() when the results
stand, as the page records it), and the site's time on eight threads, once
written afresh and once again with nothing changed. With --base, the same
times for another quirlin-site (one without the search) on the same sources.

usage: bench/search.py [--site build/quirlin-site] [--base OTHER] [--sources DIR] [--reps 5] [--tmp /dev/shm]
"""
import argparse
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

here = os.path.dirname(os.path.abspath(__file__))
LONG = ('how do I make the amiga boot from a hard disk with kickstart and workbench when the '
        'partition was formatted with fast file system and the mountlist names a device that is not there at all')
# Each query with the guide a reader means by it (its rank is told), or None.
QUERIES = [('Kickstart', 'Kickstart.guide'), ('amiga', 'AmigaFAQ'), ('the amiga', None), (LONG, None),
           ('workbench', None), ('screen mode', None), ('intuition library openwindow', None), ('dos', None),
           ('kro', None), ('printer preferences', None), ('xyzzy', None)]


def timed(argv):
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def site_times(binary, sources, dest, reps):
    fresh, again = [], []
    for _ in range(reps):
        shutil.rmtree(dest, ignore_errors=True)
        seconds, _ = timed([binary, sources, 'TO', dest, '-j', '8'])
        fresh.append(seconds)
        seconds, _ = timed([binary, sources, 'TO', dest, '-j', '8'])
        again.append(seconds)
    return statistics.median(fresh), statistics.median(again)


def size_of(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(path) for name in names)


class Server:
    """Serves the site on 127.0.0.1 and counts the bytes it sends."""

    def __init__(self, root):
        sent = self.sent = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                path = path.split('?', 1)[0].split('#', 1)[0]
                return os.path.join(root, os.fsdecode(urllib.parse.unquote_to_bytes(path)).lstrip('/'))

            def log_message(self, *args):
                pass

            def copyfile(self, source, target):
                data = source.read()
                target.write(data)
                sent.append((self.path, len(data)))

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = 'http://127.0.0.1:%d/' % self.server.server_address[1]


def chromium_dom(url, profile):
    shutil.rmtree(profile, ignore_errors=True)
    argv = ['chromium', '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--timeout=5000',
            '--dump-dom', url]
    if os.geteuid() == 0:
        argv.insert(1, '--no-sandbox')
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout


def attribute(dom, name):
    at = dom.find(name + '="')
    return int(dom[at + len(name) + 2:dom.index('"', at + len(name) + 2)]) if at >= 0 else None


def result_items(dom):
    """(title, guide) of each result shown, from the dumped page."""
    import html
    import re
    items = []
    at = dom.find('id="results"')
    for item in re.findall(r'<li>(.*?)</li>', dom[at:] if at >= 0 else '', re.S):
        link = re.search(r'<a [^>]*>(.*?)</a>', item, re.S)
        guide = re.search(r'class="guide">(.*?)</span>', item, re.S)
        text = lambda m: html.unescape(re.sub(r'<[^>]+>', '', m.group(1))).strip(' \u2014') if m else ''
        items.append((text(link), text(guide)))
    return items


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', default=os.path.join(here, '..', 'build', 'quirlin-site'))
    parser.add_argument('--base')
    parser.add_argument('--sources', default=os.path.join(here, '..', '..', 'shared', 'archive-sample'))
    parser.add_argument('--reps', type=int, default=5)
    parser.add_argument('--tmp', default=None)
    parser.add_argument('--top', type=int, default=10, help='results listed for each query')
    args = parser.parse_args()
    work = tempfile.mkdtemp(dir=args.tmp)
    try:
        dest = os.path.join(work, 'site')
        with_index = site_times(args.site, args.sources, dest, args.reps)
        print('site -j 8: %.3f s, again with nothing changed: %.3f s' % with_index)
        if args.base:
            without = site_times(args.base, args.sources, os.path.join(work, 'base'), args.reps)
            print('without the search: %.3f s, again: %.3f s; ratio %.2f, rerun %+.3f s' %
                  (without + (with_index[0] / without[0], with_index[1] - without[1])))
        search = size_of(os.path.join(dest, 'search')) + size_of(os.path.join(dest, 'search.html'))
        total = size_of(dest)
        print('search files: %d bytes of %d (%.1f%% of the site, %.1f%% of the rest)' %
              (search, total, 100.0 * search / total, 100.0 * search / (total - search)))
        server = Server(dest)
        profile = os.path.join(work, 'profile')
        print('%-32s %8s %6s %12s %12s %5s  %s' % ('query', 'bytes', 'files', 'ms (page)', 'ms (script)', 'rank',
                                                   'status'))
        tops = []
        for query, meant in QUERIES:
            pages, scripts, loaded, files, status = [], [], 0, 0, ''
            for rep in range(args.reps if args.reps < 3 else 3):
                del server.sent[:]
                dom = chromium_dom(server.address + 'search.html?q=' + urllib.parse.quote_plus(query), profile)
                pages.append(attribute(dom, 'data-search-ms') or -1)
                scripts.append(attribute(dom, 'data-script-ms') or -1)
                loaded, files = sum(n for _, n in server.sent), len(server.sent)
                at = dom.find('role="status">')
                status = dom[at + 14:dom.index('<', at + 14)] if at >= 0 else '(no status)'
            results = result_items(dom)
            rank = next((k + 1 for k, (_, guide) in enumerate(results) if meant and meant.lower() in guide.lower()), '-')
            print('%-32s %8d %6d %12d %12d %5s  %s' % (query[:32], loaded, files, statistics.median(pages),
                                                       statistics.median(scripts), rank, status))
            tops.append((query, results[:args.top]))
        for query, results in tops:
            print('\n%s:' % query[:60])
            for k, (title, guide) in enumerate(results):
                print('  %2d. %s  [%s]' % (k + 1, title[:60], guide))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
