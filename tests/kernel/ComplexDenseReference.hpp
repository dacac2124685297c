// A plain transcription of the complex update as sherman_morrison_complex.h
// states it, written apart from the kernel for the tests to compare with:
// whole matrices, every level of the y vectors kept, each factor applied to
// the whole matrix. Complex values are held in std::complex<double>, but
// every operation is the stated one in real operations; none of the
// library's complex arithmetic is used.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace complex_reference {

using C = std::complex<double>;

inline C times(C x, C y) {
  return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}
inline C plus(C x, C y) { return {x.real() + y.real(), x.imag() + y.imag()}; }
inline C minus(C x, C y) { return {x.real() - y.real(), x.imag() - y.imag()}; }

// Smith's quotient x / y.
inline C over(C x, C y) {
  const double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
  if (std::fabs(d) <= std::fabs(c)) {
    const double r = d / c, den = c + d * r;
    return {(a + b * r) / den, (b - a * r) / den};
  }
  const double r = c / d, den = c * r + d;
  return {(a * r + b) / den, (b * r - a) / den};
}

inline double size(C x) {
  const double re = std::fabs(x.real()), im = std::fabs(x.imag());
  if (re != re || im != im) return NAN;
  if (re == INFINITY || im == INFINITY) return INFINITY;
  const double big = re >= im ? re : im, small = re >= im ? im : re;
  if (big == 0.0) return 0.0;
  return big * std::sqrt(1.0 + (small / big) * (small / big));
}

struct Outcome {
  bool brokeDown = false;
  std::uint32_t update = 0;  // the update that broke down, 1-based
  C denominator{};
  std::vector<C> inverse;       // column-major, n x n; the input on a break-down
  std::vector<C> denominators;  // in the order applied, on success
};

// Slater_inv n x n and Updates n x m, both column-major with columns n apart.
inline Outcome update(const std::vector<C>& Slater_inv, std::uint32_t n, std::uint32_t m,
                      const std::vector<C>& Updates, const std::vector<std::uint32_t>& Updates_index,
                      double Threshold) {
  Outcome out;
  out.inverse = Slater_inv;
  if (m == 0) return out;
  auto S = [&](std::uint32_t i, std::uint32_t j) { return Slater_inv[i + j * n]; };
  // ylk[l][k]: the vector of update k (0-based) at level l.
  std::vector<std::vector<std::vector<C>>> ylk(m, std::vector<std::vector<C>>(m, std::vector<C>(n)));
  for (std::uint32_t k = 0; k < m; k++)
    for (std::uint32_t i = 0; i < n; i++) {
      // Two sums, over the real and over the imaginary parts of u_k.
      C byRe{0.0, 0.0}, byIm{0.0, 0.0};
      for (std::uint32_t j = 0; j < n; j++) {
        const C x = S(i, j), u = Updates[j + k * n];
        byRe = plus(byRe, C{x.real() * u.real(), x.imag() * u.real()});
        byIm = plus(byIm, C{x.real() * u.imag(), x.imag() * u.imag()});
      }
      ylk[0][k][i] = C{byRe.real() - byIm.imag(), byRe.imag() + byIm.real()};
    }
  std::vector<std::uint32_t> p(m + 1);
  for (std::uint32_t i = 0; i <= m; i++) p[i] = i;
  auto column = [&](std::uint32_t k) { return Updates_index[k - 1] - 1; };
  auto denominator = [&](std::uint32_t level, std::uint32_t k) {
    const C v = ylk[level][k - 1][column(k)];
    return C{v.real() + 1.0, v.imag()};
  };
  auto breaks = [&](C d) { return (d.real() == 0.0 && d.imag() == 0.0) || size(d) < Threshold; };
  for (std::uint32_t l = 1; l < m; l++) {
    std::vector<double> breakdown(m + 1, 0.0);
    for (std::uint32_t j = l; j <= m; j++) breakdown[j] = size(denominator(l - 1, p[j]));
    std::uint32_t lbar = 0;
    double largest = breakdown[0];
    for (std::uint32_t j = 1; j <= m; j++)
      if (breakdown[j] > largest) {
        largest = breakdown[j];
        lbar = j;
      }
    if (lbar < l) lbar = l;
    const std::uint32_t tmp = p[l];
    p[l] = p[lbar];
    p[lbar] = tmp;
    const C beta = denominator(l - 1, p[l]);
    if (breaks(beta)) {
      out.brokeDown = true;
      out.update = p[l];
      out.denominator = beta;
      return out;
    }
    const std::uint32_t c = column(p[l]);
    for (std::uint32_t k = l + 1; k <= m; k++) {
      const C alpha = over(ylk[l - 1][p[k] - 1][c], beta);
      for (std::uint32_t i = 0; i < n; i++)
        ylk[l][p[k] - 1][i] = minus(ylk[l - 1][p[k] - 1][i], times(alpha, ylk[l - 1][p[l] - 1][i]));
    }
  }
  const C last = denominator(m - 1, p[m]);
  if (breaks(last)) {
    out.brokeDown = true;
    out.update = p[m];
    out.denominator = last;
    return out;
  }
  std::vector<C> A(n * n);
  for (std::uint32_t i = 0; i < n * n; i++) A[i] = plus(C{0.0, 0.0}, Slater_inv[i]);
  for (std::uint32_t l = 0; l < m; l++) {
    const std::vector<C>& v = ylk[l][p[l + 1] - 1];
    const std::uint32_t c = column(p[l + 1]);
    const C beta = denominator(l, p[l + 1]);
    out.denominators.push_back(beta);
    std::vector<C> g(n);
    for (std::uint32_t i = 0; i < n; i++) {
      const C q = over(v[i], beta);
      g[i] = C{(i == c ? 1.0 : 0.0) - q.real(), 0.0 - q.imag()};
    }
    for (std::uint32_t j = 0; j < n; j++) {
      const C s = A[c + j * n];
      for (std::uint32_t i = 0; i < n; i++)
        if (i != c) A[i + j * n] = plus(A[i + j * n], times(g[i], s));
      A[c + j * n] = plus(C{0.0, 0.0}, times(g[c], s));
    }
  }
  out.inverse = A;
  return out;
}

}  // namespace complex_reference
