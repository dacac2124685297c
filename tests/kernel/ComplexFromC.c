/* The complex entries from C: sherman_morrison_complex.h compiles as strict
 * C99 with double _Complex, its records have the layout the C++ tests
 * check for std::complex<double>, and a call gives the stated bits. */
#include <sherman_morrison_complex.h>

#include <stddef.h>
#include <stdio.h>

#define EXPECT(condition)                                      \
  do {                                                         \
    if (!(condition)) {                                        \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      failures++;                                              \
    }                                                          \
  } while (0)

int main(void) {
  int failures = 0;
  EXPECT(sizeof(SM_DoubleComplex) == 16);
  EXPECT(offsetof(SM_ComplexDeterminantRatio, log_magnitude) == 16);
  EXPECT(offsetof(SM_ComplexDeterminantRatio, phase) == 24);
  EXPECT(offsetof(SM_ComplexDeterminantRatio, significand) == 32);
  EXPECT(offsetof(SM_ComplexDeterminantRatio, exponent) == 48);
  EXPECT(sizeof(SM_ComplexDeterminantRatio) == 56);
  EXPECT(offsetof(SM_ComplexFailure, denominator) == 8);
  EXPECT(sizeof(SM_ComplexOutcome) == 88);
  EXPECT(sizeof(SM_ComplexProblem) == 56);

  /* 4 updated by 2 in its one column: 0.44444444444444464, not 4/9. */
  SM_DoubleComplex inverse[1] = {4.0};
  const SM_DoubleComplex updates[1] = {2.0};
  const uint32_t columns[1] = {1};
  SM_ComplexDeterminantRatio ratio;
  SM_ComplexFailure failure;
  EXPECT(SM_updateComplex(inverse, 1, 1, 1, updates, 1, columns, 0.0, &ratio, &failure) ==
         SM_SUCCESS);
  EXPECT(creal(inverse[0]) == 0.44444444444444464 && cimag(inverse[0]) == 0.0);
  EXPECT(creal(ratio.value) == 9.0 && cimag(ratio.value) == 0.0);

  /* An imaginary update whose denominator, 1 + i * i, is zero. */
  SM_DoubleComplex identity[1] = {1.0};
  const SM_DoubleComplex imaginary[1] = {1.0 * I};
  SM_DoubleComplex turned[1] = {1.0 * I};
  EXPECT(SM_updateComplex(turned, 1, 1, 1, imaginary, 1, columns, 0.0, NULL, &failure) ==
         SM_BREAKDOWN);
  EXPECT(failure.update == 1 && creal(failure.denominator) == 0.0 &&
         cimag(failure.denominator) == 0.0);
  EXPECT(cimag(turned[0]) == 1.0);
  EXPECT(SM_updateComplex(identity, 1, 1, 1, imaginary, 1, columns, 0.5, &ratio, NULL) ==
         SM_SUCCESS);
  EXPECT(ratio.phase > 0.785398 && ratio.phase < 0.785399); /* 1 + i */
  return failures == 0 ? 0 : 1;
}
