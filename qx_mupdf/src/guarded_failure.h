#pragma once
/* Shared by the files of guarded calls: turns the failure caught by the current fz_catch into a
 * new ErrorRecord in *error (the static out-of-memory record when none can be allocated). */
#include "qx_mupdf/guarded_calls.h"

void record_failure(fz_context* ctx, ErrorRecord** error);
