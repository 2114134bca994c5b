// Preloaded into spurgear to stand for a Cairo that cannot encode PNG (out of memory, a broken stream):
// every PNG written to a stream fails, so the command's picture has no bytes.
#include <cairo.h>

extern "C" cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t *, cairo_write_func_t, void *)
{
    return CAIRO_STATUS_NO_MEMORY;
}
