/* A library stream over a regular file, opened so that no kind of file can hold the opening
 * thread: the open never waits (a FIFO without a writer, a device), and the descriptor is checked
 * before anything is read from it. */
#pragma once

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens `name` for reading. Throws (library error, ordinary failure) "cannot open <name>: <why>"
 * when the open fails (the system's error text) or the file is a folder ("is a folder"), any other
 * kind than a regular file ("not a regular file") or empty ("empty file"). The stream owns the
 * descriptor and closes it when dropped. */
fz_stream* open_regular_file_stream(fz_context* ctx, const char* name);

#ifdef __cplusplus
}
#endif
