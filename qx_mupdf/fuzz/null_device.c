/* A device that draws nothing: every callback is left empty. */
#include "null_device.h"

fz_device* fuzz_new_null_device(fz_context* ctx)
{
    fz_device* volatile device = NULL;
    fz_try(ctx) { device = fz_new_device_of_size(ctx, sizeof(fz_device)); }
    fz_catch(ctx) { return NULL; }
    return device;
}
