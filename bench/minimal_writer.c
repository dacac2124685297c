/* The reference for bench/whole_run.py: the least a C program needs to do to
 * leave the test program's four files, with stdio and the matrices written
 * in as constants. Each element is a field of 23 characters in the form
 * 0.ddddddddddddddE+xx (15 digits), right-aligned, followed by one blank. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

typedef double Matrix[4][4]; /* row by row, as the files show them */

static const Matrix kSlaterOld = {{1, 0, 1, -1}, {0, 1, 1, 0}, {-1, 0, -1, 0}, {1, 1, 1, 1}};
static const Matrix kSlaterOldInverse = {{1, -1, 1, 1}, {1, 0, 2, 1}, {-1, 1, -2, -1}, {-1, 0, -1, 0}};
static const Matrix kSlater = {{1, 0, 1, -1}, {0, -1, 1, -1}, {-1, 0, -1, 0}, {1, 1, 1, 1}};
static const Matrix kSlaterInverse = {{0, -1, -2, -1}, {1, 0, 2, 1}, {0, 1, 1, 1}, {-1, 0, -1, 0}};

static void writeField(FILE* file, double value) {
  char scientific[32]; /* d.dddddddddddddde+xx */
  char field[32];
  if (value == 0) {
    snprintf(field, sizeof field, "0.000000000000000E+00");
  } else {
    snprintf(scientific, sizeof scientific, "%.14e", fabs(value));
    const int exponent = atoi(scientific + 17) + 1;
    snprintf(field, sizeof field, "%s0.%c%.14sE%c%02d", value < 0 ? "-" : "", scientific[0], scientific + 2,
             exponent < 0 ? '-' : '+', abs(exponent));
  }
  fprintf(file, "%23s ", field);
}

static void writeMatrix(const char* name, const Matrix matrix) {
  FILE* file = fopen(name, "w");
  if (file == NULL) {
    perror(name);
    exit(1);
  }
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) writeField(file, matrix[row][column]);
    fputc('\n', file);
  }
  if (fclose(file) != 0) {
    perror(name);
    exit(1);
  }
}

int main(void) {
  writeMatrix("Slater_old.dat", kSlaterOld);
  writeMatrix("Slater_old_inv.dat", kSlaterOldInverse);
  writeMatrix("Slater.dat", kSlater);
  writeMatrix("Slater_inv.dat", kSlaterInverse);
  return 0;
}
