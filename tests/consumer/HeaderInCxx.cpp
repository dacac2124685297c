// The C header's checks of HeaderAsC.c, compiled as C++.
#include "HeaderAsC.c"
