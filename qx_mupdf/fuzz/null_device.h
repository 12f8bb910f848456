#pragma once
#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A device that draws nothing; NULL when it cannot be made. */
fz_device* fuzz_new_null_device(fz_context* ctx);

#ifdef __cplusplus
}
#endif
