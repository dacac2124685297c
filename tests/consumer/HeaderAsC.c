/* The kernel's C header compiles as every strict C from C89 and as every
 * C++ from C++11 (HeaderInCxx.cpp), and its declarations are what a caller
 * expects: taking the entries' addresses with the intended types fails to
 * compile on any mismatch. */
#include <sherman_morrison.h>

typedef void ByValue(double*, uint32_t, uint32_t, const double*, const uint32_t*);
typedef void ByReference(const void*, const uint32_t*, const uint32_t*, const void*, const void*);

ByValue* const sm_by_value = MaponiA3;
ByReference* const sm_by_reference = MaponiA3_f;

typedef SM_Status Checked(double*, uint32_t, uint32_t, uint32_t, const double*, uint32_t,
                          const uint32_t*, double, SM_DeterminantRatio*, SM_Failure*);
typedef const char* StatusText(SM_Status);

Checked* const sm_checked = SM_update;

typedef size_t WorkspaceSize(uint32_t, uint32_t, uint32_t, uint32_t);
typedef SM_Status InWorkspace(double*, uint32_t, uint32_t, uint32_t, const double*, uint32_t,
                              const uint32_t*, double, SM_DeterminantRatio*, SM_Failure*, void*,
                              size_t);

WorkspaceSize* const sm_workspace_size = SM_updateWorkspaceSize;
InWorkspace* const sm_in_workspace = SM_updateInWorkspace;
StatusText* const sm_status_text = SM_statusText;

typedef SM_Status Batch(const SM_Problem*, SM_Outcome*, size_t, int32_t);

Batch* const sm_batch = SM_updateBatch;

typedef const char* Version(void);

Version* const sm_version = SM_version;
