/* CJK fonts from Debian's font packages, through the library's system-font hooks. Plain C: the
 * hooks run inside library frames, where a failure jumps to the library's own try scope. */
#include "system_fonts.h"

#include <mupdf/ucdn.h>

#include <pthread.h>
#include <string.h>
#include <unistd.h>

#define NOTO_CJK_DIR "/usr/share/fonts/opentype/noto/"
#define NOTO_SANS_CJK NOTO_CJK_DIR "NotoSansCJK-Regular.ttc"
#define NOTO_SERIF_CJK NOTO_CJK_DIR "NotoSerifCJK-Regular.ttc"
#define DROID_FALLBACK "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"

/* Faces of the Noto CJK collections: JP, KR, SC, TC. */
enum { NOTO_JP = 0, NOTO_KR = 1, NOTO_SC = 2, NOTO_TC = 3 };

/* The contents of every font file read so far, shared by all threads and kept for the process.
 * Each request gets a font object of its own over the shared contents: the library writes
 * per-document data (width tables) into the fonts it loads. */
typedef struct {
    const char* path;
    fz_buffer* contents;
} CachedFile;

static pthread_mutex_t cache_lock = PTHREAD_MUTEX_INITIALIZER;
static CachedFile cache[4];
static int cache_len;

/* The contents of a font file, read once per process; NULL when missing or unreadable. */
static fz_buffer* cached_file(fz_context* ctx, const char* path)
{
    fz_buffer* volatile contents = NULL;
    int i;

    pthread_mutex_lock(&cache_lock);
    for (i = 0; i < cache_len; i++) {
        if (strcmp(cache[i].path, path) == 0) {
            contents = cache[i].contents;
            break;
        }
    }
    if (!contents && cache_len < (int)nelem(cache) && access(path, R_OK) == 0) {
        fz_try(ctx)
        {
            contents = fz_read_file(ctx, path);
            cache[cache_len].path = path;
            cache[cache_len].contents = contents;
            cache_len++;
        }
        fz_catch(ctx)
        {
            contents = NULL;
        }
    }
    pthread_mutex_unlock(&cache_lock);
    return contents;
}

/* A new font over face index of a cached file; NULL when the file is missing or broken. */
static fz_font* load_cached(fz_context* ctx, const char* path, int index)
{
    fz_font* volatile font = NULL;
    fz_buffer* contents = cached_file(ctx, path);
    if (!contents)
        return NULL;
    fz_try(ctx) { font = fz_new_font_from_buffer(ctx, NULL, contents, index, 0); }
    fz_catch(ctx) { font = NULL; }
    return font;
}

static int noto_face_for_ordering(int ordering)
{
    switch (ordering) {
    case FZ_ADOBE_CNS: return NOTO_TC;
    case FZ_ADOBE_GB: return NOTO_SC;
    case FZ_ADOBE_KOREA: return NOTO_KR;
    default: return NOTO_JP;
    }
}

static fz_font* load_cjk(fz_context* ctx, int ordering, int serif)
{
    fz_font* font = load_cached(ctx, serif ? NOTO_SERIF_CJK : NOTO_SANS_CJK,
                                noto_face_for_ordering(ordering));
    if (!font && serif)
        font = load_cached(ctx, NOTO_SANS_CJK, noto_face_for_ordering(ordering));
    if (!font)
        font = load_cached(ctx, DROID_FALLBACK, 0);
    return font;
}

static fz_font* load_cjk_font(fz_context* ctx, const char* name, int ordering, int serif)
{
    (void)name;
    return load_cjk(ctx, ordering, serif);
}

static fz_font* load_fallback_font(fz_context* ctx, int script, int language, int serif,
                                   int bold, int italic)
{
    int ordering;
    (void)bold;
    (void)italic;
    switch (script) {
    case UCDN_SCRIPT_HANGUL: ordering = FZ_ADOBE_KOREA; break;
    case UCDN_SCRIPT_HIRAGANA:
    case UCDN_SCRIPT_KATAKANA: ordering = FZ_ADOBE_JAPAN; break;
    case UCDN_SCRIPT_BOPOMOFO: ordering = FZ_ADOBE_CNS; break;
    case UCDN_SCRIPT_HAN:
        switch (language) {
        case FZ_LANG_ko: ordering = FZ_ADOBE_KOREA; break;
        case FZ_LANG_zh_Hans: ordering = FZ_ADOBE_GB; break;
        case FZ_LANG_zh_Hant: ordering = FZ_ADOBE_CNS; break;
        default: ordering = FZ_ADOBE_JAPAN; break;
        }
        break;
    default: return NULL;
    }
    return load_cjk(ctx, ordering, serif);
}

void install_system_font_loaders(fz_context* ctx)
{
    /* Named fonts: none from the system; the built-in standard 14 fonts stand in. */
    fz_install_load_system_font_funcs(ctx, NULL, load_cjk_font, load_fallback_font);
}
