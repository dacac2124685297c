// Inverse of a column-updated matrix from the old inverse, by Sherman-Morrison
// rank-one corrections applied in the order of the largest denominator.
#pragma once

#include <cstdint>

// The kernel's library exports these two entries and the SM_ entries of
// sherman_morrison.h; everything else in it has hidden visibility.
#include "sherman_morrison_export.h"

extern "C" {

// Slater_inv: Dim x Dim, column-major; overwritten with the updated inverse.
// Updates:    Dim x N_updates, column-major; column k is the update of column
//             Updates_index[k] (1-based) of the matrix.
// A zero denominator at a pivot step writes "Break-down occured. Exiting..."
// on standard output and ends the process with status 2.
SHERMAN_MORRISON_EXPORT
void MaponiA3(double* Slater_inv, std::uint32_t Dim, std::uint32_t N_updates,
              const double* Updates, const std::uint32_t* Updates_index);

// By-reference entry: the counts by address, each array by the address of a
// record whose first member is the array's base address.
SHERMAN_MORRISON_EXPORT
void MaponiA3_f(const void* linSlater_inv, const std::uint32_t* Dim,
                const std::uint32_t* N_updates, const void* linUpdates,
                const void* Updates_index);
}
