/* Guarded calls of the page capture. See capture_calls.h. */
#include "qx_mupdf/capture_calls.h"

#include "guarded_failure.h"

fz_device* guarded_device_new(fz_context* ctx, size_t size, ErrorRecord** error)
{
    /* fz_try rests on setjmp: a local changed inside the scope is indeterminate after a longjmp
       unless it is volatile. */
    fz_device* volatile device = NULL;
    fz_try(ctx) { device = fz_new_device_of_size(ctx, (int)size); }
    fz_catch(ctx)
    {
        record_failure(ctx, error);
        return NULL;
    }
    return device;
}

static pdf_obj* layer_groups(fz_context* ctx, pdf_document* pdf)
{
    return pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/OCProperties/OCGs");
}

int32_t guarded_layer_count(fz_context* ctx, fz_document* document, ErrorRecord** error)
{
    int32_t volatile count = 0;
    fz_try(ctx)
    {
        /* Gives NULL for a document that is not a PDF, which then counts 0 layers. */
        pdf_document* pdf = pdf_specifics(ctx, document);
        /* The library's layer list is the OCGs array, in order. */
        if (pdf)
            count = pdf_count_layers(ctx, pdf);
    }
    fz_catch(ctx)
    {
        record_failure(ctx, error);
        return 0;
    }
    return count;
}

void guarded_enable_every_layer(fz_context* ctx, fz_document* document, uint64_t* keys,
                                uint8_t* shown, int32_t count, ErrorRecord** error)
{
    const int32_t wanted = count;
    fz_try(ctx)
    {
        pdf_document* pdf = pdf_specifics(ctx, document);
        int32_t layers = pdf ? pdf_count_layers(ctx, pdf) : 0;
        pdf_obj* groups = pdf ? layer_groups(ctx, pdf) : NULL;
        /* The arrays hold count entries, while the layers are counted afresh here. With count 3
           and 5 layers, 3 entries are written but all 5 layers are enabled. */
        int32_t written = wanted < layers ? wanted : layers;
        int32_t i;
        for (i = 0; i < written; i++) {
            pdf_obj* group = pdf_array_get(ctx, groups, i);
            /* Object number in the low 32 bits, generation in the high ones: object 12, generation
               1 gives 0x10000000C. */
            keys[i] = (uint32_t)pdf_to_num(ctx, group) | ((uint64_t)(uint32_t)pdf_to_gen(ctx, group) << 32);
            shown[i] = pdf_layer_is_enabled(ctx, pdf, i) ? 1 : 0;
        }
        /* Must follow the loop above, which reads the states that enabling overwrites. */
        for (i = 0; i < layers; i++)
            pdf_enable_layer(ctx, pdf, i, 1);
    }
    fz_catch(ctx)
    {
        record_failure(ctx, error);
    }
}
