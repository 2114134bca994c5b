// The inspection picture of one gap, drawn with Cairo and written whole.
#include "inspect/inspection_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/tolerances.h"
#include "files/file_set.h"

namespace spurgear {

namespace {

const int WIDTH = 1000, HEIGHT = 900;

// The gap's frame on the screen: its centre line points up.
struct Screen {
    double gap_angle, scale, cx, cy;
    void place(const gp_Pnt &p, double *x, double *y) const
    {
        const double a = -(gap_angle - M_PI / 2);
        *x = cx + scale * (std::cos(a) * p.X() - std::sin(a) * p.Y());
        *y = cy - scale * (std::sin(a) * p.X() + std::cos(a) * p.Y());
    }
};

// The circles' diameters to a micro-inch, or to the hundredth of a micrometre
// that is no coarser (1e-6 in is 2.54e-5 mm).
const int LABEL_DECIMALS_INCH = 6, LABEL_DECIMALS_MM = 5;
int label_decimals(LengthUnit unit) { return unit == LengthUnit::MILLIMETRE ? LABEL_DECIMALS_MM : LABEL_DECIMALS_INCH; }

gp_Pnt at_polar(double r, double angle) { return gp_Pnt(r * std::cos(angle), r * std::sin(angle), 0.0); }

void draw_circles(cairo_t *cr, const Screen &screen, const InspectionPicture &picture)
{
    const struct {
        double radius;
        const char *name;
        double r, g, b;
    } circles[] = {{picture.outside_radius, "outside", 0.4, 0.4, 0.4},
                   {picture.pitch_radius, "pitch", 0.1, 0.5, 0.1},
                   {picture.base_radius, "base", 0.7, 0.3, 0.0},
                   {picture.root_radius, "root", 0.5, 0.1, 0.5}};
    for (const auto &circle : circles) {
        cairo_set_source_rgb(cr, circle.r, circle.g, circle.b);
        cairo_set_line_width(cr, 1.0);
        const double half = (WIDTH / 2.0) / (screen.scale * circle.radius);
        for (int i = 0; i <= 200; ++i) {
            double x, y;
            screen.place(at_polar(circle.radius, picture.gap_angle - half + 2 * half * i / 200.0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
        double x, y;
        screen.place(at_polar(circle.radius, picture.gap_angle - 0.5 * half), &x, &y);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, x + 4, y - 4);
        char text[64];
        std::snprintf(text, sizeof text, "%s circle %.*f %s", circle.name, label_decimals(picture.units),
                      inches_to(picture.units, 2 * circle.radius), unit_symbol(picture.units));
        cairo_show_text(cr, text);
    }
}

void draw_section_near_gap(cairo_t *cr, const Screen &screen, const InspectionPicture &picture)
{
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    for (const SectionCurve &piece : *picture.section) {
        if (std::abs(angle_turn(picture.gap_angle, polar_angle(piece.middle()))) > 3.0 * picture.half_tooth_angle) continue;
        for (int i = 0; i <= 60; ++i) {
            double x, y;
            screen.place(piece.curve->Value(piece.first + (piece.last - piece.first) * i / 60.0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
    }
}

// The ideal involute (black) and the flank pushed off it by its deviation times magnify (blue).
void draw_flank(cairo_t *cr, const Screen &screen, const InspectionPicture &picture, const PictureFlank &flank,
                double magnify)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    const double inner = std::max(picture.base_radius, picture.root_radius);
    for (int i = 0; i <= 100; ++i) {
        const double r = inner + (picture.outside_radius - inner) * i / 100.0;
        double x, y;
        screen.place(at_polar(r, flank.ideal.angle_at(r)), &x, &y);
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.9);
    cairo_set_line_width(cr, 2.0);
    const SectionCurve &c = *flank.curve;
    for (int i = 0; i <= picture.samples; ++i) {
        const gp_Pnt p = c.curve->Value(c.first + (c.last - c.first) * i / picture.samples);
        const double r = axis_distance(p);
        const double ideal = flank.ideal.angle_at(r);
        double x, y;
        screen.place(at_polar(r, ideal + magnify * angle_turn(ideal, polar_angle(p))), &x, &y);
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
    }
    cairo_stroke(cr);
}

// The inset of the whole gear, top left (clear of the gap's flanks, whose tips stay right of
// it, and of the circles' labels at the right), its gap 1 up as in the main view: the section
// in grey, the bore and keyseat as measured in the mounting's colour, labelled in its foot.
const double INSET_WIDTH = 180, INSET_GEAR = 160, INSET_LABELS = 34, INSET_LEFT = 24, INSET_TOP = 84;
const double MOUNTING_RED = 0.8, MOUNTING_GREEN = 0.1, MOUNTING_BLUE = 0.1;

void draw_mounting_inset(cairo_t *cr, const InspectionPicture &picture)
{
    const PictureMounting &m = picture.mounting;
    if (!m.bore) return;
    const double left = INSET_LEFT, height = INSET_GEAR + 20 + INSET_LABELS;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, left, INSET_TOP, INSET_WIDTH, height);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    Screen inset{picture.gap_angle, INSET_GEAR / (2 * picture.outside_radius), left + INSET_WIDTH / 2,
                 INSET_TOP + 10 + INSET_GEAR / 2};
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    for (const SectionCurve &piece : *picture.section) {
        for (int i = 0; i <= 8; ++i) {
            double x, y;
            inset.place(piece.curve->Value(piece.first + (piece.last - piece.first) * i / 8.0), &x, &y);
            (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
        }
        cairo_stroke(cr);
    }
    // The bore's arc round from one wall of the keyseat to the other, then the walls and bottom.
    cairo_set_source_rgb(cr, MOUNTING_RED, MOUNTING_GREEN, MOUNTING_BLUE);
    cairo_set_line_width(cr, 2.0);
    const double bore = m.bore_diameter / 2, centre_line = picture.gap_angle + m.keyseat_angle;
    const bool keyseat = m.keyseat && m.keyseat_width < 2 * bore && m.keyseat_depth_T > 2 * bore;
    const double half = keyseat ? m.keyseat_width / 2 : 0.0, side = std::asin(half / bore);
    const int arc_samples = 180;
    for (int i = 0; i <= arc_samples; ++i) {
        double x, y;
        inset.place(at_polar(bore, centre_line + side + (2 * M_PI - 2 * side) * i / arc_samples), &x, &y);
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, x, y);
    }
    if (keyseat) {
        // In the keyseat's own frame (u across, v out along its centre line), then turned.
        const double wall = std::sqrt(bore * bore - half * half), bottom = m.keyseat_depth_T - bore;
        const std::pair<double, double> corners[] = {{half, bottom}, {-half, bottom}, {-half, wall}};
        const double c = std::cos(centre_line), s = std::sin(centre_line);
        for (const auto &[u, v] : corners) {
            double x, y;
            inset.place(gp_Pnt(v * c + u * s, v * s - u * c, 0.0), &x, &y);
            cairo_line_to(cr, x, y);
        }
    }
    cairo_stroke(cr);
    char text[160];
    std::snprintf(text, sizeof text, "bore \xC3\x98%.*f %s (measured)", label_decimals(picture.units),
                  inches_to(picture.units, m.bore_diameter), unit_symbol(picture.units));
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 9.5);
    const double labels = INSET_TOP + INSET_GEAR + 20;
    cairo_move_to(cr, left + 5, labels + 12);
    cairo_show_text(cr, text);
    if (keyseat) {
        std::snprintf(text, sizeof text, "keyseat %.*f x T %.*f %s", label_decimals(picture.units),
                      inches_to(picture.units, m.keyseat_width), label_decimals(picture.units),
                      inches_to(picture.units, m.keyseat_depth_T), unit_symbol(picture.units));
        cairo_move_to(cr, left + 5, labels + 26);
        cairo_show_text(cr, text);
    }
}

}  // namespace

Error inspection_picture_png(const InspectionPicture &picture, std::string *png_bytes)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double ro = picture.outside_radius, span = std::max(ro - picture.root_radius, 1e-9);
    Screen screen;
    screen.gap_angle = picture.gap_angle;
    screen.scale = (HEIGHT - 220) / (1.35 * span);
    screen.cx = WIDTH / 2.0;
    screen.cy = 130 + screen.scale * (ro + 0.1 * span);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    draw_circles(cr, screen, picture);
    draw_section_near_gap(cr, screen, picture);
    // Magnify so the largest deviation shows as a tenth of the tooth depth.
    const double largest = std::max(picture.largest_deviation, 1e-15);
    const double magnify = std::pow(10.0, std::floor(std::log10(0.1 * span / largest)));
    for (const PictureFlank &flank : picture.flanks) draw_flank(cr, screen, picture, flank, magnify);
    draw_mounting_inset(cr, picture);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 18);
    cairo_move_to(cr, 24, 36);
    cairo_show_text(cr, "Tooth gap 1: flanks (blue) against the ideal involutes (black)");
    char text[200];
    std::snprintf(text, sizeof text, "deviation normal to the involute magnified %.0f times; largest %.3g %s", magnify,
                  inches_to(picture.units, picture.largest_deviation), unit_symbol(picture.units));
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 24, 62);
    cairo_show_text(cr, text);
    cairo_set_font_size(cr, 13);
    for (size_t i = 0; i < picture.notes.size(); ++i) {
        cairo_move_to(cr, 24, HEIGHT - 16 - 18.0 * static_cast<double>(picture.notes.size() - 1 - i));
        cairo_show_text(cr, picture.notes[i].c_str());
    }
    cairo_surface_flush(surface);
    const std::vector<unsigned char> png = encode_png(surface);
    // Cairo keeps the first failure of a drawing as its status rather than
    // throwing: memory it could not have is thrown as the allocators' is, so
    // that the command says memory ran out and writes nothing more.
    const bool memory_ran_out =
        cairo_status(cr) == CAIRO_STATUS_NO_MEMORY || cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (png.empty() && memory_ran_out) throw std::bad_alloc();
    if (png.empty()) return error(ErrorKind::WRITE, "cannot encode the inspection picture");
    png_bytes->assign(png.begin(), png.end());
    return {};
}

Error write_inspection_picture(const std::string &path, const InspectionPicture &picture)
{
    std::string png;
    if (Error problem = inspection_picture_png(picture, &png)) return error(problem.kind, problem.message + " " + path);
    return write_file_atomically(path, png);
}

}  // namespace spurgear
