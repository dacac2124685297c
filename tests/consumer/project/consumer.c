/* An outside C program that uses the installed kernel: the test program's
 * data set through MaponiA3, MaponiA3_f and SM_update, each result compared
 * bit for bit with the documented inverse, and the library's version with
 * the headers'. Exits 0 when every result matches. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <sherman_morrison.h>

enum { DIM = 4, N_UPDATES = 2 };

/* Column-major, so each line below is one column of the matrix. */
static const double old_inverse[DIM * DIM] = {
    1, 1, -1, -1,
    -1, 0, 1, 0,
    1, 2, -2, -1,
    1, 1, -1, 0,
};
static const double new_inverse[DIM * DIM] = {
    0, 1, 0, -1,
    -1, 0, 1, 0,
    -2, 2, 1, -1,
    -1, 1, 1, 0,
};
static const double updates[DIM * N_UPDATES] = {0, -2, 0, 0, 0, -1, 0, 0};
static const uint32_t updates_index[N_UPDATES] = {2, 4};

static int report(const char* entry, const double* result) {
  if (memcmp(result, new_inverse, sizeof new_inverse) == 0) return 0;
  fprintf(stderr, "%s: wrong inverse:", entry);
  for (int i = 0; i < DIM * DIM; i++) fprintf(stderr, " %a", result[i]);
  fprintf(stderr, "\n");
  return 1;
}

static void describe(SM_DescriptorRecord2* record, void* base, int64_t rows, int64_t columns) {
  memset(record, 0, sizeof *record);
  record->base_addr = base;
  record->elem_len = sizeof(double);
  record->version = SM_DESCRIPTOR_VERSION;
  record->attribute = SM_ATTRIBUTE_ALLOCATABLE;
  record->rank = 2;
  record->type = SM_TYPE_DOUBLE;
  record->dim[0].extent = rows;
  record->dim[0].sm = sizeof(double);
  record->dim[0].lower_bound = 1;
  record->dim[1].extent = columns;
  record->dim[1].sm = rows * (int64_t)sizeof(double);
  record->dim[1].lower_bound = 1;
}

int main(void) {
  int failures = 0;

  double by_value[DIM * DIM];
  memcpy(by_value, old_inverse, sizeof by_value);
  MaponiA3(by_value, DIM, N_UPDATES, updates, updates_index);
  failures += report("MaponiA3", by_value);

  /* Descriptor records for the inverse and the update vectors; for the
   * column numbers a plain variable holding their address serves. */
  double by_reference[DIM * DIM];
  memcpy(by_reference, old_inverse, sizeof by_reference);
  SM_DescriptorRecord2 inverse_record, updates_record;
  describe(&inverse_record, by_reference, DIM, DIM);
  describe(&updates_record, (void*)updates, DIM, N_UPDATES);
  const uint32_t* index_address = updates_index;
  const uint32_t dim = DIM, n_updates = N_UPDATES;
  MaponiA3_f(&inverse_record, &dim, &n_updates, &updates_record, &index_address);
  failures += report("MaponiA3_f", by_reference);

  /* The checked entry on columns padded to 6 rows: both denominators are 1,
   * so is the ratio, and the padding stays as it was. */
  enum { LD = 6 };
  double padded[LD * DIM], checked[DIM * DIM];
  for (int i = 0; i < LD * DIM; i++) padded[i] = i % LD < DIM ? old_inverse[i / LD * DIM + i % LD] : -7.0;
  SM_DeterminantRatio ratio;
  SM_Failure failure;
  const SM_Status status = SM_update(padded, LD, DIM, N_UPDATES, updates, DIM, updates_index,
                                     1e-12, &ratio, &failure);
  for (int i = 0; i < LD * DIM; i++) {
    if (i % LD < DIM) checked[i / LD * DIM + i % LD] = padded[i];
    else if (padded[i] != -7.0) failures++; /* padding written */
  }
  if (status != SM_SUCCESS || ratio.value != 1.0) {
    fprintf(stderr, "SM_update: %s, ratio %g\n", SM_statusText(status), ratio.value);
    failures++;
  }
  failures += report("SM_update", checked);

  /* The library's version is the headers' it was installed with, and the
   * string agrees with the numbers. */
  char numbers[64];
  snprintf(numbers, sizeof numbers, "%d.%d.%d", SM_VERSION_MAJOR, SM_VERSION_MINOR,
           SM_VERSION_PATCH);
  if (strcmp(SM_version(), SM_VERSION_STRING) != 0 || strcmp(numbers, SM_VERSION_STRING) != 0) {
    fprintf(stderr, "versions: library %s, headers %s (%s)\n", SM_version(), SM_VERSION_STRING,
            numbers);
    failures++;
  }

  return failures == 0 ? 0 : 1;
}
