\\ The loop a computer-algebra user would write: the default series (1 / n^2 from
\\ n = 2, added to a running sum that starts at 1) in PARI/GP reals of 28 digits,
\\ with the convergence test and the step count of a run. It leaves out the rest of
\\ a run's work: no multipliers, no zero or infinity test, no negated total, no texts;
\\ it shows nothing. The denominator is the exact integer n^2 (a run takes the power
\\ in double; for these n both are exact).
\\
\\   peer(steps, samples): one warm-up, then samples timed runs of at most steps
\\   steps; prints "steps N steps_per_second X", the steps one sample made and the
\\   median rate, each sample timed over the steps it made.
default(realprecision, 28);

peerrun(steps) =
{
  my(total = 1., last = 0., made = 0, den, rec, t0 = getwalltime());
  for (n = 2, steps + 1,
    den = n^2;
    rec = 1. / den;
    total += rec;
    made++;
    if (total == last, break);
    last = total);
  [made, max(getwalltime() - t0, 1) / 1000.];
}

peer(steps, samples) =
{
  my(r, rates = vector(samples));
  peerrun(min(steps, 100000));
  for (i = 1, samples,
    r = peerrun(steps);
    rates[i] = r[1] / r[2]);
  rates = vecsort(rates);
  printf("steps %d steps_per_second %.0f\n", r[1],
         if (samples % 2, rates[(samples + 1) / 2], (rates[samples / 2] + rates[samples / 2 + 1]) / 2));
}
