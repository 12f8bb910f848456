/* The regular-file stream: a descriptor opened non-blocking, checked with fstat (the check is on
 * what was opened, so nothing can take the path's place between the check and the reads), then
 * read and seeked like the library's own file stream. */
#include "regular_file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
    int fd;
    unsigned char buffer[8192];
} regular_file_state;

static int next_regular_file(fz_context* ctx, fz_stream* stm, size_t max)
{
    regular_file_state* state = (regular_file_state*)stm->state;
    ssize_t got;
    (void)max; /* a hint only */
    do
        got = read(state->fd, state->buffer, sizeof state->buffer);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", strerror(errno));
    stm->rp = state->buffer;
    stm->wp = state->buffer + got;
    stm->pos += (int64_t)got;
    if (got == 0)
        return EOF;
    return *stm->rp++;
}

static void seek_regular_file(fz_context* ctx, fz_stream* stm, int64_t offset, int whence)
{
    regular_file_state* state = (regular_file_state*)stm->state;
    const off_t at = lseek(state->fd, (off_t)offset, whence);
    if (at < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", strerror(errno));
    stm->pos = (int64_t)at;
    stm->rp = state->buffer;
    stm->wp = state->buffer;
}

static void drop_regular_file(fz_context* ctx, void* state_)
{
    regular_file_state* state = (regular_file_state*)state_;
    close(state->fd);
    fz_free(ctx, state);
}

/* Why the opened descriptor is refused, or NULL for a non-empty regular file. */
static const char* refusal_of(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a folder";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_size == 0)
        return "empty file";
    return NULL;
}

fz_stream* open_regular_file_stream(fz_context* ctx, const char* name)
{
    regular_file_state* volatile state = NULL;
    fz_stream* stream;
    const char* refusal;
    /* O_NONBLOCK: opening a FIFO would otherwise wait for a writer, for ever. */
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: %s", name, strerror(errno));
    refusal = refusal_of(fd);
    if (refusal) {
        close(fd);
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: %s", name, refusal);
    }
    /* A regular file's reads never wait on the flag; it goes all the same. */
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fz_try(ctx) { state = fz_malloc_struct(ctx, regular_file_state); }
    fz_catch(ctx)
    {
        close(fd);
        fz_rethrow(ctx);
    }
    state->fd = fd;
    /* On failure fz_new_stream drops the state, which closes the descriptor. */
    stream = fz_new_stream(ctx, state, next_regular_file, drop_regular_file);
    stream->seek = seek_regular_file;
    return stream;
}
