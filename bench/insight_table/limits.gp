\\ Limits of the Insight audit's series, as the run means them (make_table calls these
\\ at \p 60; the exponents are the doubles the run raises to, written out exactly).
\\ a, d: the natural base's start and step; p: the exponent; c: the numerator.

\\ sum over k >= 0 of c / (a + k d)^p, and the same with alternating signs (first +).
nat(a, d, p, c) = c * d^-p * zetahurwitz(p, a / d);
natalt(a, d, p, c) = c * sumalt(k = 0, (-1)^k / (a + k * d)^p);

\\ n! for n = 1, 1 + d, 1 + 2d, ...
fac(d, p, c) = c * suminf(k = 0, 1 / ((1 + k * d)!)^p);
facalt(d, p, c) = c * suminf(k = 0, (-1)^k / ((1 + k * d)!)^p);

\\ The run's Fibonacci numbers 1, 2, 3, 5, 8, ...: fibonacci(k + 1) for k >= 1.
fib(p, c) = c * suminf(k = 1, 1 / fibonacci(k + 1)^p);
fibalt(p, c) = c * suminf(k = 1, (-1)^(k - 1) / fibonacci(k + 1)^p);

\\ The prime zeta function, from log zeta(ks) = sum over primes of the series of p^-ks.
pz(s, c) = c * sum(k = 1, ceil(210 / s) + 10, moebius(k) / k * log(zeta(k * s)));

\\ The alternating sum over the primes in order (first +): the partial sum over the
\\ first n primes and the next prime's half term, which leaves the first differences
\\ of the terms (the prime gaps') as the error. Returns [estimate, digits], digits from
\\ the agreement of n and n / 2 primes.
pzalt_at(s, n) = {
  my(t = 0., sign = 1, k = 0, q = 0);
  forprime(x = 2, oo, k++; if(k > n, q = x; break); t += sign / x^s; sign = -sign);
  t + sign / (2 * q^s);
}
pzalt(s, n, c) = {
  my(full = pzalt_at(s, n), half = pzalt_at(s, n \ 2));
  [c * full, floor(-log(abs(full - half) / abs(full)) / log(10))];
}
