// The element field of the matrix text files: one binary64 value as 23
// characters in the "0.d1...d15E+xx" form.
#pragma once

inline constexpr int kElementFieldWidth = 23;

// Writes the 23 characters of the field for `value` into `field` (no
// terminating NUL). The digits are the exact binary value rounded to 15
// significant digits, a tie going to the even digit; an exponent of three
// digits takes the place of the "E". Infinities read "Infinity" or
// "-Infinity" and a NaN reads "NaN", right-justified; zero of either sign has
// no minus. Touches no locale and no storage. Async-signal-safe.
void formatElementField(double value, char field[kElementFieldWidth]) noexcept;
