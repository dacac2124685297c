// The C++20 face included below C++20: the compiler must stop at the face's
// own message, not somewhere inside it.
#include <sherman_morrison.hpp>

int main() { return 0; }
