// A C++17 program over the C header. The u8 literal below is a const char
// array in C++17 and a char8_t array in C++20, where this line would not
// compile: it fails if the package asks for C++20.
#include <sherman_morrison.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

const char* const greeting = u8"det(S_new)/det(S) =";

int main() {
  double inverse[16] = {1, 1, -1, -1, -1, 0, 1, 0, 1, 2, -2, -1, 1, 1, -1, 0};
  const double updates[8] = {0, -2, 0, 0, 0, -1, 0, 0};
  const std::uint32_t columns[2] = {2, 4};
  SM_DeterminantRatio ratio;
  const SM_Status status = SM_update(inverse, 4, 4, 2, updates, 4, columns, 0.0, &ratio, nullptr);
  if (status != SM_SUCCESS || ratio.value != 1.0) return 1;
  std::printf("%s %g\n", greeting, ratio.value);
  return 0;
}
