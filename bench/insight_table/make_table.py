#!/usr/bin/env python3
"""Writes series_table.h from table.tsv: each series' limit computed by PARI/GP at \\p 60
with the functions of limits.gp (gp from pari-gp: scripts/setup --bench).

  bench/insight_table/make_table.py      (rewrites series_table.h beside it)
"""
import concurrent.futures
import decimal
import fractions
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
PRIME_ALTERNATING_COUNT = 30000000  # primes summed for an alternating prime series


def exact(value):
    """The double the run uses, written out exactly."""
    return format(decimal.Decimal(float(value)), 'f')


def decimal_quotient_as_double(x):
    """The double the run takes for an exponent "a/b": the decimal quotient (to nearest,
    ties to even, at the largest scale <= 28 whose mantissa fits 96 bits) converted as
    the decimal type does it (two conversions and a division, each rounded)."""
    sign = -1 if x < 0 else 1
    x = abs(x)
    for scale in range(28, -1, -1):
        scaled = x * 10 ** scale
        m = scaled.numerator // scaled.denominator
        rest = scaled - m
        if rest > fractions.Fraction(1, 2) or (rest == fractions.Fraction(1, 2) and m % 2):
            m += 1
        if m < 2 ** 96:
            break
    high, low = m >> 64, m & (2 ** 64 - 1)
    return sign * ((float(high) * 18446744073709551616.0 + float(low)) / float(10 ** scale))


def exponent_value(text):
    if '/' in text:
        p, q = text.split('/')
        return fractions.Fraction(decimal_quotient_as_double(fractions.Fraction(p) / fractions.Fraction(q)))
    return fractions.Fraction(text)


def read_table():
    rows = []
    for line in open(os.path.join(here, 'table.tsv')):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        name, base, first, interval, exponent, numerator, pattern, steps, reduced, limit = f
        rows.append(dict(name=name, base=base, first=int(first), interval=int(interval),
                         exponent=exponent, numerator=numerator, pattern=int(pattern),
                         steps=int(steps), reduced=int(reduced), limit=limit))
    return rows


def gp_expression(r):
    """A gp expression giving [limit, digits] for an 'auto' row."""
    p = exact(exponent_value(r['exponent']))
    c = r['numerator'] if float(r['numerator']) > 0 else '1'
    if float(r['numerator']) <= 0:
        # The run's term is then the denominator itself: n^p taken as 1 / n^-p.
        p = exact(-float(exponent_value(r['exponent'])))
    alternating = r['pattern'] in (1, 2, 4, 5)
    a, d = r['first'], r['interval']
    if r['base'] == 'natural':
        s = f'natalt({a}, {d}, {p}, {c})' if alternating else f'nat({a}, {d}, {p}, {c})'
        s = f'[{s}, 60]'
    elif r['base'] == 'factorial':
        s = f'[{"facalt" if alternating else "fac"}({d}, {p}, {c}), 60]'
    elif r['base'] == 'fibonacci':
        s = f'[{"fibalt" if alternating else "fib"}({p}, {c}), 60]'
    elif alternating:
        s = f'pzalt({p}, {PRIME_ALTERNATING_COUNT}, {c})'
    else:
        s = f'[pz({p}, {c}), 60]'
    # The start value and the first sign: 0 "1 + S", 1 "1 - S", 2 "1 + S", 3 "S",
    # 4 "-S", 5 "S" (S the alternating sum with the first term added where alternating).
    offset, sign = {0: (1, 1), 1: (1, -1), 2: (1, 1), 3: (0, 1), 4: (0, -1), 5: (0, 1)}[r['pattern']]
    return s, offset, sign


def main():
    rows = read_table()
    auto = [r for r in rows if r['limit'] == 'auto']

    def limit_of(r):
        # One gp a series, several at once: the alternating prime sums take minutes each.
        s, offset, sign = gp_expression(r)
        script = ['\\p 60', f'\\r {os.path.join(here, "limits.gp")}',
                  f'{{ my(v = {s}); print("{r["name"]} ", {offset} + ({sign}) * v[1], " ", v[2]); }}']
        return subprocess.run(['gp', '-q', '-D', 'parisizemax=2000000000'],
                              input='\n'.join(script) + '\n', capture_output=True, text=True,
                              check=True).stdout

    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get('JOBS', '4'))) as pool:
        out = ''.join(pool.map(limit_of, auto))
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] in {r['name'] for r in auto}:
            values[parts[0]] = (''.join(parts[1:-1]), int(parts[-1]))
    missing = [r['name'] for r in auto if r['name'] not in values]
    if missing:
        sys.exit('gp gave no value for ' + ', '.join(missing) + '\n' + out)
    bases = dict(natural='Natural', factorial='Factorial', fibonacci='Fibonacci', prime='Prime')
    lines = ['// Written by make_table.py from table.tsv and limits.gp (PARI/GP, \\p 60).',
             '// Do not edit: change table.tsv and run make_table.py.',
             '#pragma once', '', '#include "series_run.h"', '',
             'namespace qv::insight::table {', '', 'inline const Entry kTable[] = {']
    for r in rows:
        limit, digits = 'nullptr', 0
        expect = 'Limit'
        if r['limit'] == 'auto':
            text, digits = values[r['name']]
            # gp writes 0.E-60 style exponents only for zero; plain decimals otherwise.
            limit = '"' + str(decimal.Decimal(text)) + '"'
            digits = min(digits, 50)
        elif r['limit'] == 'zero':
            expect = 'Zero'
        else:
            expect = {'terms': 'TermsDoNotShrink', 'oscillates': 'Oscillates', 'log': 'GrowsLikeLog',
                      'power': 'GrowsLikePower', 'any': 'NoLimit'}[r['limit'].split(':')[1]]
        lines.append(f'    {{"{r["name"]}", {{Base::{bases[r["base"]]}, {r["first"]}, {r["interval"]}, '
                     f'"{r["exponent"]}", {r["numerator"]}, {r["pattern"]}}}, {r["steps"]}, '
                     f'{r["reduced"]}, Expect::{expect}, {limit}, {digits}}},')
    lines += ['};', '', '}  // namespace qv::insight::table', '']
    open(os.path.join(here, 'series_table.h'), 'w').write('\n'.join(lines))
    print(f'{len(rows)} series, {len(auto)} limits')


if __name__ == '__main__':
    main()
