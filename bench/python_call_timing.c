/* The C side of bench/python_face.py: `pairs` pairs of SM_update calls on one
 * inverse, adding an update to a column and taking it away again, so that
 * the matrix stays what it was and every call does the same work. Returns
 * the nanoseconds of one call, or -1 if a call failed. Loaded with ctypes
 * and called once per round, so that ctypes' own cost is spread over
 * thousands of calls. */
#include <stdint.h>
#include <time.h>

#include <sherman_morrison.h>

double sm_time_update_pairs(double* inverse, uint32_t n, uint32_t m, const double* plus,
                            const double* minus, const uint32_t* columns, long pairs) {
  struct timespec start, end;
  SM_DeterminantRatio ratio;
  SM_Failure failure;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long i = 0; i < pairs; i++) {
    if (SM_update(inverse, n, n, m, plus, n, columns, 0.0, &ratio, &failure) != SM_SUCCESS ||
        SM_update(inverse, n, n, m, minus, n, columns, 0.0, &ratio, &failure) != SM_SUCCESS)
      return -1.0;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double nanoseconds = (end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec);
  return nanoseconds / (2.0 * (double)pairs);
}
