// Preloaded into spurgear to stand for a PNG encoder that cannot start (out of memory):
// libpng makes no writer, so the command's picture has no bytes.
#include <png.h>

extern "C" png_structp png_create_write_struct(png_const_charp, png_voidp, png_error_ptr, png_error_ptr)
{
    return nullptr;
}
