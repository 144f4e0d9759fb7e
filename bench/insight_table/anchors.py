#!/usr/bin/env python3
"""The peers of the Insight audit on the same 28-digit partial sums.

  insight_audit --dump DIR      (writes DIR/<series>@<N>.txt and DIR/<series>.claims)
  bench/insight_table/anchors.py DIR

For each convergent series and each N of the digits-at-N table, the right digits of:
  shanks      mpmath.shanks on the last 21 partial sums (the deepest estimate)
  levin       mpmath's Levin u transform on the last 20 partial sums, with their true
              step counts (theta), fed term by term
  richardson  mpmath.richardson on S(N i / 10), i = 1..10 (an expansion in 1/i)
  limitnum    PARI/GP limitnum on S(N j / 50), j = 1..50, at \\p 28
  sumalt      PARI/GP sumalt on the last 60 terms after S(N - 60), at \\p 28
              (alternating series only)
and the audit's claim at N; prints the table and the share of cells where the claim
is at or above the best peer's right digits. Needs python3-mpmath and pari-gp
(scripts/setup --bench).
"""
import glob
import math
import os
import subprocess
import sys

import mpmath

mpmath.mp.dps = 40


def right_digits(x, limit, cap):
    if x is None:
        return 0.0
    try:
        off = abs(mpmath.mpf(x) - limit) / abs(limit)
    except (TypeError, ValueError, ZeroDivisionError):
        return 0.0
    if not mpmath.isfinite(off):
        return 0.0
    if off == 0:
        return float(cap)
    return max(0.0, min(float(cap), float(-mpmath.log10(off))))


def shanks(last):
    table = mpmath.shanks(last[-21:])
    row = table[-1]
    # The row holds the estimates and the auxiliary columns in turn; the estimate is
    # the one of the two last entries near the partial sums.
    return min(row[-2:], key=lambda v: abs(v - last[-1]))


def levin(steps, last):
    L = mpmath.levin(method='levin', variant='u')
    L.theta = steps[-20]
    for j in range(-20, 0):
        L.run(last[j], last[j] - last[j - 1])
    return L.A[0] / L.B[0]


def richardson(sums, n):
    nodes = [sums.get(n * i // 10) for i in range(1, 11)]
    if None in nodes or n % 10:
        return None
    return mpmath.richardson(nodes)[0]


def gp_values(jobs):
    """jobs: list of (key, gp expression); returns key -> value text."""
    if not jobs:
        return {}
    script = ['default(realprecision, 28);']
    for key, expr in jobs:
        script.append(f'iferr(print("{key} ", {expr}), e, print("{key} none"));')
    out = subprocess.run(['gp', '-q', '-D', 'parisizemax=1000000000'], input='\n'.join(script) + '\n',
                         capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[1] != 'none':
            values[parts[0]] = ''.join(parts[1:]).replace('E', 'e')
    return values


def main():
    folder = sys.argv[1]
    cells = []
    jobs = []
    for path in sorted(glob.glob(os.path.join(folder, '*@*.txt'))):
        name, n = os.path.basename(path)[:-4].rsplit('@', 1)
        n = int(n)
        lines = open(path).read().split('\n')
        head = lines[0].split()
        limit, cap = mpmath.mpf(head[2]), int(head[4])
        sums = {}
        for line in lines[1:]:
            if line:
                k, s = line.split()
                sums[int(k)] = mpmath.mpf(s)
        steps = [k for k in range(n - 63, n + 1) if k in sums]
        if len(steps) < 22:
            continue
        last = [sums[k] for k in steps]
        key = f'c{len(cells)}'
        if n % 50 == 0 and all(n * j // 50 in sums for j in range(1, 51)):
            vec = ','.join(mpmath.nstr(sums[n * j // 50], 30) for j in range(1, 51))
            jobs.append((key + 'L', f'limitnum([{vec}])'))
        terms = [last[i] - last[i - 1] for i in range(1, len(last))]
        alternating = all(terms[i] * terms[i - 1] < 0 for i in range(1, len(terms)))
        if alternating and len(terms) >= 60:
            base = mpmath.nstr(last[-61], 30)
            vec = ','.join(mpmath.nstr(t, 30) for t in terms[-60:])
            jobs.append((key + 'A', f'{base} + sumalt(k = 1, [{vec}][k])'))
        peers = {}
        for label, f in (('shanks', lambda: shanks(last)), ('levin', lambda: levin(steps, last)),
                         ('richardson', lambda: richardson(sums, n))):
            try:
                peers[label] = right_digits(f(), limit, cap)
            except (ZeroDivisionError, ValueError, IndexError):
                peers[label] = 0.0
        cells.append(dict(key=key, name=name, n=n, limit=limit, cap=cap, peers=peers,
                          alternating=alternating))
    values = gp_values(jobs)
    claims = {}
    for path in glob.glob(os.path.join(folder, '*.claims')):
        name = os.path.basename(path)[:-7]
        for line in open(path):
            n, claimed, right = line.split()
            claims[(name, int(n))] = (int(claimed), float(right))
    at_or_above = 0
    counted = 0
    print(f'{"series":32} {"N":>8} {"claim":>5} {"right":>5} {"shanks":>6} {"levin":>6} '
          f'{"richard":>7} {"limitn":>6} {"sumalt":>6}')
    for c in cells:
        for suffix, label in (('L', 'limitnum'), ('A', 'sumalt')):
            text = values.get(c['key'] + suffix)
            c['peers'][label] = right_digits(mpmath.mpf(text), c['limit'], c['cap']) if text else 0.0
        if (c['name'], c['n']) not in claims:
            continue
        claimed, right = claims[(c['name'], c['n'])]
        best = max(c['peers'].values())
        counted += 1
        at_or_above += claimed >= math.floor(best)
        p = c['peers']
        print(f'{c["name"]:32} {c["n"]:>8} {claimed:>5} {right:>5.1f} {p["shanks"]:>6.1f} '
              f'{p["levin"]:>6.1f} {p["richardson"]:>7.1f} {p["limitnum"]:>6.1f} '
              f'{p.get("sumalt", 0):>6.1f}')
    if counted:
        print(f'\ncells {counted}; the claim at or above the best peer (its right digits, '
              f'whole) in {at_or_above} ({100 * at_or_above / counted:.0f} %)')


if __name__ == '__main__':
    main()
