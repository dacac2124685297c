/* The parent project's program: one checked update of the test program's
 * data. It has a macro of its own named SM_EXPORT, which the kernel's
 * header must leave alone. Exits 0 when the new inverse is the documented
 * one, bit for bit. */
#define SM_EXPORT "the parent's own"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <sherman_morrison.h>

int main(void) {
  double inverse[16] = {1, 1, -1, -1, -1, 0, 1, 0, 1, 2, -2, -1, 1, 1, -1, 0};
  const double expected[16] = {0, 1, 0, -1, -1, 0, 1, 0, -2, 2, 1, -1, -1, 1, 1, 0};
  const double updates[8] = {0, -2, 0, 0, 0, -1, 0, 0};
  const uint32_t columns[2] = {2, 4};
  const SM_Status status = SM_update(inverse, 4, 4, 2, updates, 4, columns, 0.0, NULL, NULL);
  if (status != SM_SUCCESS || memcmp(inverse, expected, sizeof expected) != 0) {
    fprintf(stderr, "SM_update: %s, or a wrong inverse\n", SM_statusText(status));
    return 1;
  }
  printf("%s %s\n", SM_EXPORT, SM_version());
  return 0;
}
