// PNG bytes of the host's pictures: libpng with no row filter and zlib's fastest level; the pictures' fonts loaded.
#include <png.h>

#include <sys/resource.h>

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "files/file_set.h"

namespace spurgear {

namespace {

// libpng's writer appends to the byte vector it is handed.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *bytes = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// The surface's pixels as 8-bit RGB rows: Cairo keeps RGB24 as one native
// 32-bit word a pixel, 0xXXRRGGBB, which is what its own PNG writer turns
// into the same RGB bytes.
std::vector<unsigned char> rgb_rows(cairo_surface_t *surface, int width, int height)
{
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const auto *pixels = reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        unsigned char *row = &rows[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[x];
            row[3 * x] = static_cast<unsigned char>(pixel >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(pixel);
        }
    }
    return rows;
}

// The rows compressed as a PNG: no row filter and zlib's fastest level, which
// encodes a picture about five times faster than Cairo's own writer (best
// filters and compression) for a somewhat larger file of the same pixels.
bool write_png(const std::vector<unsigned char> &rows, int width, int height, std::vector<unsigned char> *png_bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_const_bytep> row_pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        row_pointers[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
    // libpng reports its errors by a long jump back here; nothing above owns anything it would skip.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, png_bytes, append_png_bytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(row_pointers.data()), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<unsigned char> encode_png(cairo_surface_t *surface)
{
    std::vector<unsigned char> png;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
        return png;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0 || !write_png(rgb_rows(surface, width, height), width, height, &png)) png.clear();
    return png;
}

void load_picture_fonts()
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "0", &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

namespace {

// The thread loading the fonts, joined by await_picture_fonts (on whichever
// thread draws the first picture).
std::thread fonts_loading;
std::mutex fonts_joining;

}  // namespace

void start_loading_picture_fonts()
{
    if (!address_space_limited()) {
        try {
            fonts_loading = std::thread(load_picture_fonts);
            return;
        } catch (const std::system_error &) {
            // No thread to be had: loaded here instead.
        }
    }
    load_picture_fonts();
}

void await_picture_fonts()
{
    std::lock_guard<std::mutex> lock(fonts_joining);
    if (fonts_loading.joinable()) fonts_loading.join();
}


}  // namespace spurgear
