#!/usr/bin/env python3
"""Writes the benchmark's input guides into a folder.

Every byte comes from a fixed-seed generator of our own (not Python's random
module), so the same command gives the same files on any machine and any Python
version, and the page checksums recorded next to this script keep holding.

    bench/make_inputs.py [FOLDER]        (default: build-bench/inputs)

The guides:
  big.guide          about 50 MB of body text in four nodes: attributes, node
                     links, web and e-mail addresses, tabs, bytes above 127,
                     the four mark-up characters and backslash escapes
  nodes20000.guide   20,000 small nodes with navigation commands and links
  nodes2000.guide    the same with 2,000 nodes
  line_<kind>_<n>m.guide   one body line of n million bytes (n = 10, 20):
                     alnum  letters and digits
                     atdot  "@" and "." mixed into letters and digits
                     brace  "@{" openings
"""

import hashlib
import os
import sys

MASK = (1 << 64) - 1


class Stream:
    """splitmix64: small, fast enough, and fixed by this file alone."""

    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def pick(self, items):
        return items[self.next() % len(items)]


WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at which but have an they "
    "you were her all she there would their we him been has when who will more no if out so said what up its about "
    "into than them can only other new some could time these two may then do first any my now such like our over man "
    "me even most made after also did many before must through back years where much your way well down should "
    "because each just those people how too little state good very make world still own see men work long get here "
    "between both life being under never day same another know while last might us great old year off come since "
    "against go came right used take three disk drive workbench shell window screen icon drawer library device "
    "requester gadget menu preferences startup sequence volume assign path command script memory chip fast "
    "processor copper blitter sprite bitplane palette sample module tracker floppy harddisk partition"
).split()

LATIN1 = [w.encode("latin-1") for w in (
    "M\u00fcller", "Stra\u00dfe", "caf\u00e9", "na\u00efve", "\u00c5ngstr\u00f6m", "\u00e9l\u00e8ve", "Gr\u00f6\u00dfe",
    "se\u00f1or", "\u00bfqu\u00e9?", "\u00a9 1994", "50\u00b0", "\u00bd", "\u00e6sir", "\u00d8resund", "\u00fe\u00f0",
)]

NODES_BIG = ["main", "chapter1", "chapter2", "chapter3"]


def word(s):
    w = s.pick(WORDS)
    r = s.below(16)
    if r == 0:
        return w.capitalize().encode()
    if r == 1:
        return w.upper().encode()
    return w.encode()


def host(s):
    return b"%s%d.example" % (word(s).lower(), s.below(1000))


def body_token(s, nodes):
    """One piece of body text; most are plain words."""
    r = s.below(200)
    if r < 150:
        return word(s)
    if r < 156:
        return b"%d" % s.below(100000)
    if r < 160:
        a = s.pick([(b"b", b"ub"), (b"i", b"ui"), (b"u", b"uu")])
        return b"@{%s}%s@{%s}" % (a[0], word(s), a[1])
    if r < 162:
        return b"@{fg %s}%s@{fg text}" % (s.pick([b"shine", b"highlight", b"fill", b"shadow"]), word(s))
    if r < 163:
        return s.pick([b"@{plain}", b"@{par}", b"@{line}", b"@{jcenter}", b"@{jleft}", b"@{settabs 8 16}"])
    if r < 167:
        target = s.pick(nodes)
        if s.below(2):
            return b'@{"%s %s" link %s}' % (word(s), word(s), target.encode())
        return b'@{" %s " link "%s" 0}' % (word(s).capitalize(), target.capitalize().encode())
    if r < 170:
        kind = s.below(4)
        if kind == 0:
            return b"www.%s/%s.html" % (host(s), word(s))
        if kind == 1:
            return b"http://%s/%s?id=%d" % (host(s), word(s), s.below(999))
        if kind == 2:
            return b"(ftp://ftp.%s/pub/%s)" % (host(s), word(s))
        return b"https://%s/" % host(s)
    if r < 173:
        return b"%s.%s@%s.%s" % (word(s), word(s), host(s)[:-8], s.pick([b"com", b"de", b"org", b"info"]))
    if r < 177:
        return s.pick(LATIN1)
    if r < 179:
        return bytes([0xA0 + s.below(96)]) + word(s)
    if r < 183:
        return s.pick([b"<tag>", b"a & b", b'"quoted"', b"x < y", b"y > x", b"&amp;"])
    if r < 185:
        return s.pick([b"\\@{b} stays", b"C:\\\\path", b"\\x", b"user@ host"])
    if r < 190:
        return b"\t" + word(s)
    return s.pick([b",", b".", b";", b":", b"-", b"!", b"(see)"])


def body_line(s, nodes, width):
    parts = []
    length = 0
    while length < width:
        t = body_token(s, nodes)
        parts.append(t)
        length += len(t) + 1
    return b" ".join(parts) + b"\n"


PREAMBLE = (
    b"@database bench.guide\n"
    b"@$VER: bench.guide 1.0 (20.12.2026)\n"
    b"@author \"Quirlin benchmark\"\n"
    b"@(c) \"2026 nobody\"\n"
    b"@index index\n"
    b"@help help\n"
)


def write_big(path, target_bytes):
    s = Stream(0x51C0FFEE)
    # Lines are drawn from a pool, which keeps the script quick; the pool is
    # large enough (about 1.3 MB) that no cache holds the text a line at a time.
    pool = []
    for _ in range(20000):
        pool.append(b"\n" if s.below(25) == 0 else body_line(s, NODES_BIG, 40 + s.below(60)))
    per_node = target_bytes // len(NODES_BIG)
    with open(path, "wb") as out:
        out.write(PREAMBLE)
        for i, name in enumerate(NODES_BIG):
            out.write(b'@node %s "Part %d of the long text"\n' % (name.encode(), i))
            if i > 0:
                out.write(b"@prev %s\n" % NODES_BIG[i - 1].encode())
            if i + 1 < len(NODES_BIG):
                out.write(b"@next %s\n" % NODES_BIG[i + 1].encode())
            out.write(b"@toc main\n")
            written = 0
            chunk = []
            while written < per_node:
                line = pool[s.below(len(pool))]
                chunk.append(line)
                written += len(line)
                if len(chunk) == 4096:
                    out.write(b"".join(chunk))
                    chunk = []
            out.write(b"".join(chunk))
            out.write(b"@endnode\n")


def node_name(i):
    return "main" if i == 0 else "node%05d" % i


def write_nodes(path, count, seed):
    s = Stream(seed)
    names = [node_name(i) for i in range(count)]
    with open(path, "wb") as out:
        out.write(PREAMBLE)
        for i, name in enumerate(names):
            out.write(b'@node %s "%s %d"\n' % (name.encode(), word(s).capitalize(), i))
            if i > 0:
                out.write(b"@prev %s\n" % names[i - 1].encode())
            if i + 1 < count:
                out.write(b"@next %s\n" % names[i + 1].encode())
            out.write(b"@toc main\n")
            if s.below(4) == 0:
                out.write(b"@title \"%s\"\n" % word(s))
            for _ in range(3 + s.below(8)):
                out.write(body_line(s, names, 30 + s.below(50)))
            out.write(b'See @{"the next page" link %s} or @{"any page" link %s}.\n'
                      % (names[(i + 1) % count].encode(), s.pick(names).encode()))
            out.write(b"@endnode\n\n")


def random_bytes(seed, length):
    """A fixed stream of pseudo-random bytes, made in C by the hash library."""
    return hashlib.shake_256(b"quirlin-bench-%d" % seed).digest(length)


def write_line_guide(path, kind, length, seed):
    alnum = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    pools = {"alnum": alnum, "atdot": alnum + b"@@@@@@@@..........."}
    with open(path, "wb") as out:
        out.write(b"@database line.guide\n@node main \"One long line\"\n")
        if kind == "brace":
            out.write(b"@{" * (length // 2))
        else:
            pool = pools[kind]
            table = bytes(pool[i % len(pool)] for i in range(256))
            out.write(random_bytes(seed, length).translate(table))
        out.write(b"\n@endnode\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-bench/inputs"
    os.makedirs(folder, exist_ok=True)
    jobs = [
        ("big.guide", lambda p: write_big(p, 50 * 1000 * 1000)),
        ("nodes20000.guide", lambda p: write_nodes(p, 20000, 0xA11CE)),
        ("nodes2000.guide", lambda p: write_nodes(p, 2000, 0xA11CE)),
    ]
    for kind, seed in (("alnum", 11), ("atdot", 12), ("brace", 13)):
        for mega in (10, 20):
            jobs.append(("line_%s_%dm.guide" % (kind, mega),
                         lambda p, k=kind, m=mega, sd=seed: write_line_guide(p, k, m * 1000 * 1000, sd)))
    for name, job in jobs:
        path = os.path.join(folder, name)
        job(path + ".part")
        os.replace(path + ".part", path)
        print("%-24s %12d bytes" % (name, os.path.getsize(path)))


if __name__ == "__main__":
    main()
