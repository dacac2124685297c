/* The kernel's C header compiles as strict C99, and its declarations are
 * what a C caller expects: taking the entries' addresses with the intended
 * types fails to compile on any mismatch. */
#include <sherman_morrison.h>

typedef void ByValue(double*, uint32_t, uint32_t, const double*, const uint32_t*);
typedef void ByReference(const void*, const uint32_t*, const uint32_t*, const void*, const void*);

ByValue* const sm_by_value = MaponiA3;
ByReference* const sm_by_reference = MaponiA3_f;
