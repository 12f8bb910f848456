/* Renders every page of the given documents with the library's own draw device, directly and
 * through a display list, and prints one line per page: file, page, and the MD5 of both pixmaps.
 * Uses only the library's public interface, so it builds against the patched and the unpatched
 * library alike. */
#include <mupdf/fitz.h>

#include <stdio.h>

static void print_digest(fz_context* ctx, fz_pixmap* pixmap)
{
    unsigned char digest[16];
    int i;
    fz_md5_pixmap(ctx, pixmap, digest);
    for (i = 0; i < 16; i++)
        printf("%02x", digest[i]);
}

static void render_document(fz_context* ctx, const char* path)
{
    fz_document* volatile document = NULL;
    fz_pixmap* volatile direct = NULL;
    fz_pixmap* volatile listed = NULL;
    fz_display_list* volatile list = NULL;
    fz_page* volatile page = NULL;
    const fz_matrix scale = fz_scale(1.5f, 1.5f);
    int count = 0, number;

    fz_try(ctx)
    {
        document = fz_open_document(ctx, path);
        if (fz_needs_password(ctx, document))
            fz_authenticate_password(ctx, document, "openpassword");
        count = fz_count_pages(ctx, document);
    }
    fz_catch(ctx)
    {
        printf("%s open-failed %s\n", path, fz_caught_message(ctx));
        fz_drop_document(ctx, document);
        return;
    }
    for (number = 0; number < count; number++) {
        fz_try(ctx)
        {
            page = fz_load_page(ctx, document, number);
            direct = fz_new_pixmap_from_page(ctx, page, scale, fz_device_rgb(ctx), 1);
            list = fz_new_display_list_from_page(ctx, page);
            listed = fz_new_pixmap_from_display_list(ctx, list, scale, fz_device_rgb(ctx), 1);
            printf("%s %d ", path, number + 1);
            print_digest(ctx, direct);
            printf(" ");
            print_digest(ctx, listed);
            printf("\n");
        }
        fz_always(ctx)
        {
            fz_drop_pixmap(ctx, direct);
            fz_drop_pixmap(ctx, listed);
            fz_drop_display_list(ctx, list);
            fz_drop_page(ctx, page);
            direct = listed = NULL;
            list = NULL;
            page = NULL;
        }
        fz_catch(ctx)
            printf("%s %d failed %s\n", path, number + 1, fz_caught_message(ctx));
    }
    fz_drop_document(ctx, document);
}

int main(int argc, char** argv)
{
    fz_context* ctx = fz_new_context(NULL, NULL, FZ_STORE_UNLIMITED);
    int i;
    if (!ctx)
        return 1;
    fz_set_warning_callback(ctx, NULL, NULL);
    fz_set_error_callback(ctx, NULL, NULL);
    fz_register_document_handlers(ctx);
    for (i = 1; i < argc; i++)
        render_document(ctx, argv[i]);
    fz_drop_context(ctx);
    return 0;
}
