/* The update kernel's two entries for C and C++ callers: the inverse of a
 * matrix after some of its columns changed, computed from the old inverse by
 * Sherman-Morrison rank-one corrections in the order of the largest
 * denominator. Results are reproducible bit for bit.
 *
 * Every matrix is a flat array of doubles in column-major order: element
 * (r, c), 1-based, of a matrix with R rows stands at position
 * (r - 1) + (c - 1) * R. Nothing passed in is checked; the caller keeps to
 * these limits:
 *   - every Updates_index[k] lies in 1 .. Dim;
 *   - Dim * Dim, Dim * N_updates and N_updates + 1 fit in 32 bits unsigned;
 *   - Slater_inv holds Dim * Dim values, Updates Dim * N_updates values and
 *     Updates_index N_updates values.
 * A zero denominator at a pivot step ("break-down") writes
 * "Break-down occured. Exiting..." on standard output and ends the process
 * with exit status 2; the call does not return and Slater_inv is unchanged.
 */
#ifndef SHERMAN_MORRISON_H
#define SHERMAN_MORRISON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Overwrites Slater_inv (Dim x Dim) with the inverse of the matrix whose
 * column Updates_index[k] (1-based) has had column k of Updates
 * (Dim x N_updates) added to it, for every k. Updates and Updates_index are
 * only read. With N_updates == 0 Slater_inv is left unchanged. */
void MaponiA3(double* Slater_inv, uint32_t Dim, uint32_t N_updates,
              const double* Updates, const uint32_t* Updates_index);

/* The same computation with every argument passed by address, as a Fortran
 * caller passes it through bind(C): the counts by address, each array by the
 * address of a descriptor record. Only a record's first member, the array's
 * base address, is read, so a plain variable holding that address serves as
 * well. The arrays must be contiguous: strides in a record are ignored. */
void MaponiA3_f(const void* linSlater_inv, const uint32_t* Dim,
                const uint32_t* N_updates, const void* linUpdates,
                const void* Updates_index);

/* One dimension of an array in a descriptor record: its extent, the distance
 * in bytes between neighbouring elements along it, and its lower bound. */
typedef struct SM_DescriptorDimension {
  int64_t extent;
  int64_t sm;
  int64_t lower_bound;
} SM_DescriptorDimension;

/* Descriptor records of rank 1 (the column numbers) and rank 2 (the inverse
 * and the update vectors), as a C or C++ caller may build them: base_addr
 * first, then one 64-bit word per member, three words the entry leaves
 * alone, and one entry per dimension. The entry reads base_addr only; the
 * other members describe the array for the caller's own use. A Fortran
 * compiler's own descriptors differ after base_addr, and serve just as well. */
typedef struct SM_DescriptorRecord1 {
  void* base_addr;
  int64_t elem_len;
  int64_t version;
  int64_t attribute;
  int64_t rank;
  int64_t type;
  int64_t reserved[3];
  SM_DescriptorDimension dim[1];
} SM_DescriptorRecord1;

typedef struct SM_DescriptorRecord2 {
  void* base_addr;
  int64_t elem_len;
  int64_t version;
  int64_t attribute;
  int64_t rank;
  int64_t type;
  int64_t reserved[3];
  SM_DescriptorDimension dim[2];
} SM_DescriptorRecord2;

/* Codes for the version, attribute and type members, as the test program
 * fills them. The entry reads none of them. */
#define SM_DESCRIPTOR_VERSION 1
#define SM_ATTRIBUTE_ALLOCATABLE 2
#define SM_TYPE_INT32 1028
#define SM_TYPE_DOUBLE 2051

#ifdef __cplusplus
}
#endif

#endif /* SHERMAN_MORRISON_H */
