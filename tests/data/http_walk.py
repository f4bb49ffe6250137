# Serves a site with Python's own http.server on 127.0.0.1 (a free port) and
# asks it for every file that an href of any page names: each must be answered
# 200. The server's handler is the stock one, as a visitor's server would be: it
# reads a "%" escape as UTF-8, so a page under a name in another set is never
# found. An href is read as a browser reads it: its character references
# decoded, the characters a URL may not hold escaped. It names a file when,
# percent-decoded as bytes relative to its page (or the page's <base href>),
# it is a file of the site; one that names no
# file is a dead link, which the report counts, and is not asked for.
#
# usage: http_walk.py SITE [--seconds N]
# Prints the counts, and each failure with the page it is on; exit status 1
# when any was not answered 200, 2 when the walk ran out of time.
import concurrent.futures
import functools
import html
import http.server
import os
import re
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HREF = re.compile(rb'href="([^"]*)"')
BASE = re.compile(rb'<base href="([^"]*)"')
SCHEME = re.compile(rb"[a-z][a-z0-9+.-]*:", re.I)


def browser_href(raw):
    text = html.unescape(raw.decode("latin-1"))
    return urllib.parse.quote(text, safe="/%:@!$&'()*+,;=-._~#?").encode("latin-1")


def main():
    site = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 240.0
    deadline = time.monotonic() + seconds

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    root = "http://127.0.0.1:%d/" % server.server_address[1]

    asked = {}   # URL -> the first page whose href names it
    pages = hrefs = dead = 0
    base_dir = os.fsencode(site)
    for folder, dirs, files in os.walk(base_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.lower().endswith((b".html", b".htm")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, base_dir)
            text = open(path, "rb").read()
            pages += 1
            base = BASE.search(text)
            here = os.path.dirname(path)
            if base:
                here = os.path.normpath(os.path.join(here, urllib.parse.unquote_to_bytes(base.group(1))))
            page_url = root + urllib.parse.quote(relative)
            for raw in HREF.findall(text):
                href = browser_href(raw)
                if not href or href.startswith(b"#") or SCHEME.match(href):
                    continue
                target = href.split(b"#")[0].split(b"?")[0]
                hrefs += 1
                on_disk = os.path.normpath(os.path.join(here, urllib.parse.unquote_to_bytes(target)))
                if not on_disk.startswith(base_dir + b"/") or not os.path.isfile(on_disk):
                    dead += 1
                    continue
                # The URL a browser asks for: the href as written, from the page's address.
                url_base = urllib.parse.urljoin(page_url, browser_href(base.group(1)).decode()) if base else page_url
                url = urllib.parse.urljoin(url_base, target.decode("latin-1"))
                asked.setdefault(url, relative.decode("latin-1"))

    def ask(url):
        if time.monotonic() > deadline:
            return url, None
        try:
            with urllib.request.urlopen(url, timeout=20) as answer:
                answer.read()
                return url, answer.status
        except urllib.error.HTTPError as e:
            return url, e.code
        except OSError as e:
            return url, str(e)

    failed = []
    late = 0
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for url, status in pool.map(ask, sorted(asked)):
            if status is None:
                late += 1
            elif status != 200:
                failed.append((url, status))
    server.shutdown()
    print("pages %d, hrefs to files %d (%d distinct), dead hrefs %d, not answered 200: %d"
          % (pages, hrefs - dead, len(asked), dead, len(failed)))
    for url, status in failed[:50]:
        print("%s: %s (from %s)" % (status, url[len(root):], asked[url]))
    if late:
        print("out of time: %d not asked" % late)
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
