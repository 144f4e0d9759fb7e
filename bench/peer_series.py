#!/usr/bin/env python3
"""The loop a user would otherwise write: the default series (1 / n^2 from n = 2,
added to a running sum that starts at 1) with Python's decimal module, doing the
per-step work of a run: the power in double converted to decimal, the term, the term
multiplier, the sum, the zero test, the negated total, the result multiplier, the
infinity test, the counters, the five texts of a step (divisor, term, result with
its sign blank, step count, steps left before the checkpoint), the checkpoint (it
answers Cancel, so a sample stops there) and the convergence test.

It differs from a run in its rounding: the module rounds every result to 28
significant digits, where a run keeps 28 places after the point (a 96-bit mantissa
with a scale up to 28), so the two sums part in their last digits. A double enters
as its exact value, where a run rounds it to 15 significant digits first; the
denominators of this series are whole numbers below 2^53, where the two agree.

  peer_series.py [steps] [samples]
Prints "steps N steps_per_second X": the steps one sample made and the median rate
of the samples, each timed over the steps it made, after one warm-up."""
import decimal
import statistics
import sys
import time

decimal.getcontext().prec = 28
D = decimal.Decimal
ZERO_THRESHOLD = D(1.08888694504184e-27)
INFINITY_THRESHOLD = D(1.08888694504184e27)


def run(step):
    """One run as the window makes it; gives (steps made, seconds, last texts)."""
    num = D(1.0)
    mult_p = D(1)
    mult_e = D(1)
    onumber = D(1)
    rnumber = D(0)
    lastnumber = 0.0
    dn, intv, ct, cs = 2, 1, 0, 0
    texts = None
    start = time.perf_counter()
    while True:
        den = D(float(dn) ** 2.0)
        rec = num / den
        divisor_text = format(den, "f")
        rec = rec * mult_p
        onumber = onumber + rec
        stop = False
        if rec < ZERO_THRESHOLD:
            stop = True
        else:
            rnumber = rnumber - rec
            product_text = format(rec, "f")
            shown = onumber * mult_e
            if den > INFINITY_THRESHOLD:
                stop = True
            else:
                result_text = format(shown, "f")
                if not result_text.startswith("-"):
                    result_text = " " + result_text
        cs += 1
        ct += 1
        dn += intv
        steps_text = str(ct)
        tooltip_text = "%.15G" % (step - float(cs))
        if float(cs) == step:
            stop = True  # "Continue?" answered Cancel
            cs = 0
        if stop:
            texts = (divisor_text, product_text, result_text, steps_text, tooltip_text)
            break
        if onumber == lastnumber:  # compared exactly; a run converts the double to 15 digits first
            break
        lastnumber = float(onumber)
    return ct, time.perf_counter() - start, texts


if __name__ == "__main__":
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    run(float(min(steps, 100000)))  # warm-up
    rates = []
    made = 0
    for _ in range(samples):
        made, seconds, _texts = run(float(steps))
        rates.append(made / seconds)
    print(f"steps {made} steps_per_second {statistics.median(rates):.0f}")
