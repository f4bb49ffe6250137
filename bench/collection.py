#!/usr/bin/env python3
"""Times quirlin-site on a collection: the corpus guides copied forty times into
forty folders of a temporary folder (never kept). Measures the sum of running
quirlin on each guide, quirlin-site on one thread and on eight, a second run
with nothing changed, and the peak memory of each run.

With --archive, a real archive instead (by default ../shared/archive-sample):
a site of it and a site of a folder that holds five copies of it (made in the
temporary folder, never in the archive's), each on one thread and on eight:
time, peak memory, and with --base OTHER the same for another quirlin-site
(one without the search) on the same sources.

usage: bench/collection.py [--build build-bench] [--copies 40] [--reps 3] [--corpus ../shared/corpus/guides]
       bench/collection.py --archive [DIR] [--build build-bench] [--base OTHER] [--reps 3]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def run(argv, cwd=None, memory=False):
    """Runs a program; returns (seconds, peak resident KiB, exit status). A child
    forked from this interpreter counts the interpreter's pages in its own peak,
    so the peak is measured by GNU time, which is small."""
    if memory:
        child = subprocess.run(['/usr/bin/time', '-f', '%M'] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        return 0.0, int(child.stderr.strip().splitlines()[-1]), child.returncode
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(child.pid, 0)
    return time.perf_counter() - start, 0, os.waitstatus_to_exitcode(status)


def is_guide(path):
    with open(path, 'rb') as f:
        return f.read(9).lower() == b'@database'


def archive_figures(site, base, archive, reps, tmp):
    work = tempfile.mkdtemp(prefix='quirlin-archive-', dir=tmp)
    try:
        five = os.path.join(work, 'five')
        for copy in range(5):
            shutil.copytree(archive, os.path.join(five, f'copy{copy + 1}'), symlinks=True)

        def measure(binary, source, threads):
            dest = os.path.join(work, 'site')
            times, peaks = [], []
            for _ in range(reps):
                shutil.rmtree(dest, ignore_errors=True)
                times.append(run([binary, source, 'TO', dest, '-j', str(threads)])[0])
                shutil.rmtree(dest, ignore_errors=True)
                peaks.append(run([binary, source, 'TO', dest, '-j', str(threads)], memory=True)[1])
            shutil.rmtree(dest, ignore_errors=True)
            return statistics.median(times), max(peaks)

        print(f'{"sources":<14} {"-j":>3} {"seconds":>8} {"peak MiB":>9}  {"-j 8 / -j 1":>11}' +
              ('  without the search: seconds, ratio' if base else ''))
        peaks = {}
        for label, source in (('archive', archive), ('five copies', five)):
            one = None
            for threads in (1, 8):
                seconds, peak = measure(site, source, threads)
                peaks[(label, threads)] = peak
                share = f'{seconds / one:11.2f}' if one else ' ' * 11
                line = f'{label:<14} {threads:>3} {seconds:8.3f} {peak / 1024:9.1f}  {share}'
                if base:
                    without = measure(base, source, threads)[0]
                    line += f'  {without:8.3f} {seconds / without:5.2f}'
                print(line)
                one = one or seconds
        for threads in (1, 8):
            grown = (peaks[('five copies', threads)] - peaks[('archive', threads)]) / 1024
            print(f'-j {threads}: five copies take {grown:+.1f} MiB more at their peak than one')
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(here, '..', 'build-bench'))
    parser.add_argument('--copies', type=int, default=40)
    parser.add_argument('--reps', type=int, default=3)
    parser.add_argument('--corpus', default=os.path.join(here, '..', '..', 'shared', 'corpus', 'guides'))
    parser.add_argument('--tmp', default=None, help='where the collection is made (default: the system temp folder)')
    parser.add_argument('--archive', nargs='?', const=os.path.join(here, '..', '..', 'shared', 'archive-sample'),
                        help='measure a site of this archive and of five copies of it')
    parser.add_argument('--base', help='another quirlin-site (one without the search) to compare with --archive')
    args = parser.parse_args()
    quirlin = os.path.abspath(os.path.join(args.build, 'quirlin'))
    site = os.path.abspath(os.path.join(args.build, 'quirlin-site'))
    if args.archive:
        if not os.path.isdir(args.archive):
            sys.exit(f'no archive at {args.archive}')
        return archive_figures(site, args.base and os.path.abspath(args.base), os.path.abspath(args.archive),
                               args.reps, args.tmp)
    if not os.path.isdir(args.corpus):
        sys.exit(f'no corpus at {args.corpus}')

    work = tempfile.mkdtemp(prefix='quirlin-collection-', dir=args.tmp)
    try:
        names = sorted(os.listdir(args.corpus))
        src = os.path.join(work, 'src')
        for copy in range(args.copies):
            folder = os.path.join(src, f'copy{copy + 1:02d}')
            os.makedirs(folder)
            for name in names:
                shutil.copy(os.path.join(args.corpus, name), folder)
        guides = [os.path.join(dp, f) for dp, _, fs in os.walk(src) for f in fs if is_guide(os.path.join(dp, f))]
        files = sum(len(fs) for _, _, fs in os.walk(src))
        print(f'{files} files, {len(guides)} guides, {sum(os.path.getsize(g) for g in guides) / 1e6:.1f} MB')

        def each_alone():
            out = os.path.join(work, 'alone')
            shutil.rmtree(out, ignore_errors=True)
            total = 0.0
            for k, guide in enumerate(guides):
                drawer = os.path.join(out, str(k))
                os.makedirs(drawer)
                total += run([quirlin, guide, 'TO', drawer])[0]
            return total, 0

        def site_run(threads, fresh=True, source=src):
            dest = os.path.join(work, f'site{threads}')
            if fresh:
                shutil.rmtree(dest, ignore_errors=True)
            argv = [site, source, 'TO', dest, '-j', str(threads)]
            seconds = run(argv)[0]
            if fresh:
                shutil.rmtree(dest, ignore_errors=True)
            rss = run(argv, memory=True)[1]   # the same run once more, under GNU time
            return seconds, rss

        def median(measure):
            results = [measure() for _ in range(args.reps)]
            return statistics.median(r[0] for r in results), max(r[1] for r in results)

        alone, _ = median(each_alone)
        one, rss1 = median(lambda: site_run(1))
        eight, rss8 = median(lambda: site_run(8))
        again, rss_again = median(lambda: site_run(8, fresh=False))
        small = os.path.join(work, 'small')
        os.makedirs(small)
        for name in names:
            shutil.copy(os.path.join(args.corpus, name), small)
        _, rss_small = median(lambda: site_run(8, source=small))
        print(f'quirlin on each guide, summed: {alone:8.3f} s')
        print(f'quirlin-site -j 1:            {one:8.3f} s  {one / alone:5.2f} x the sum   peak {rss1 / 1024:6.1f} MiB')
        print(f'quirlin-site -j 8:            {eight:8.3f} s  {eight / one:5.2f} x -j 1      peak {rss8 / 1024:6.1f} MiB')
        print(f'second run, nothing changed:  {again:8.3f} s  {again / eight:5.2f} x the first peak {rss_again / 1024:6.1f} MiB')
        print(f'-j 8 on the corpus once:      peak {rss_small / 1024:6.1f} MiB')
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
