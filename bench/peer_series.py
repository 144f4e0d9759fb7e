#!/usr/bin/env python3
"""The loop a user would otherwise write: the default series (1 / n^2 from n = 2,
added to a running sum that starts at 1) with Python's decimal module at 28 digits,
the same per-step work as a run: power in double, converted to decimal, the term
1 / den, the sum, the convergence test. Prints steps per second."""
import decimal
import sys
import time

decimal.getcontext().prec = 28
D = decimal.Decimal


def run(steps):
    one = D(1)
    total = D(1)
    last = 0.0
    n = 2
    start = time.perf_counter()
    for _ in range(steps):
        den = D(float(n) ** 2.0)
        rec = one / den
        total = total + rec
        if total == last:
            break
        last = float(total)
        n += 1
    elapsed = time.perf_counter() - start
    return steps / elapsed


if __name__ == "__main__":
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    print(f"python_decimal_steps_per_second {run(steps):.0f}")
