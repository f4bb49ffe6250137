#!/usr/bin/env python3
"""Times FULLFORMAT on guides heavy with @macro: many definitions, and many calls
of command words that are no macro (each a look-up that finds nothing) and of
macros that are. The guides are made in a temporary folder and removed after.

  defs       100,000 definitions before the first node, one node using three
  misses     40,000 definitions, 400,000 "@{b}" in one node (no macro "b")
  calls      100,000 definitions, 400,000 calls of them spread over the node
  nodes      2,000 nodes, each defining 50 macros of its own and calling them

usage: bench/macros.py [--quirlin build-bench/quirlin] [--reps 3] [--tmp /dev/shm]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def definitions(count, out):
    for i in range(count):
        out.append(f'@macro m{i} "@{{b}}$1 {i}@{{ub}}"\n')


def guide_defs():
    lines = ['@database defs\n']
    definitions(100_000, lines)
    lines += ['@node Main\n', '@{m0 a} @{M99999 b} @{m50000 c}\n', '@endnode\n']
    return lines


def guide_misses():
    lines = ['@database misses\n']
    definitions(40_000, lines)
    lines.append('@node Main\n')
    for _ in range(40_000):
        lines.append('@{b}x@{ub} ' * 5 + '\n')   # 10 look-ups a line, none found
    lines.append('@endnode\n')
    return lines


def guide_calls():
    lines = ['@database calls\n']
    definitions(100_000, lines)
    lines.append('@node Main\n')
    for row in range(40_000):
        lines.append(' '.join(f'@{{m{(row * 10 + k) * 7919 % 100_000} w}}' for k in range(10)) + '\n')
    lines.append('@endnode\n')
    return lines


def guide_nodes():
    lines = ['@database nodes\n']
    for n in range(2_000):
        lines.append(f'@node n{n}\n')
        for k in range(50):
            lines.append(f'@macro local{k} "[{n}.{k} $1]"\n')
        lines.append(' '.join(f'@{{LOCAL{k} x}}' for k in range(50)) + '\n')
        lines.append('@endnode\n')
    return lines


GUIDES = {'defs': guide_defs, 'misses': guide_misses, 'calls': guide_calls, 'nodes': guide_nodes}


def best_time(argv, cwd, reps):
    best = None
    for _ in range(reps):
        start = time.perf_counter()
        status = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        took = time.perf_counter() - start
        if status != 0:
            sys.exit(f'{" ".join(argv)}: status {status}')
        best = took if best is None else min(best, took)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--quirlin', default=os.path.join(here, '..', 'build-bench', 'quirlin'))
    parser.add_argument('--reps', type=int, default=3)
    parser.add_argument('--tmp', default=None, help='where the guides are made (default: the system temp folder)')
    parser.add_argument('--only', default=None, help='one guide: ' + ', '.join(GUIDES))
    args = parser.parse_args()
    quirlin = os.path.abspath(args.quirlin)
    if not os.access(quirlin, os.X_OK):
        sys.exit(f'no quirlin at {quirlin}')

    work = tempfile.mkdtemp(prefix='quirlin-macros-', dir=args.tmp)
    try:
        print(f'{"guide":8} {"MB":>6} {"FULLFORMAT s":>13} {"without s":>10}')
        for name, make in GUIDES.items():
            if args.only and name != args.only:
                continue
            guide = os.path.join(work, name + '.guide')
            with open(guide, 'w') as f:
                f.writelines(make())
            out = os.path.join(work, name)
            os.mkdir(out)
            full = best_time([quirlin, guide, 'TO', out, 'FULLFORMAT'], work, args.reps)
            plain = best_time([quirlin, guide, 'TO', out], work, args.reps)
            size = os.path.getsize(guide) / 1e6
            print(f'{name:8} {size:6.1f} {full:13.3f} {plain:10.3f}', flush=True)
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
