// An independent reckoning of the element field for the tests: the value's
// complete decimal expansion in base 10^9 and rounding on its digit string.
#pragma once

#include <string>

// The 23-character field of a finite value.
std::string exactDecimalField(double value);

// The 15 significant digits and decimal exponent (0.d1...d15 x 10^x) that
// glibc's printf gives for a finite non-zero value, as "ddddddddddddddd x".
std::string printfDigits(double value);

// The same, read from exactDecimalField.
std::string digitsOfField(const std::string& field);
