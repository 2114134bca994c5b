// The recording stand-in host: every host call of the plug-in's interface, recorded in order.
#include "tests/recording_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <unistd.h>

#include "host/host_dialogs.h"
#include "host/host_modelling.h"

struct ObjectListRec {
    std::vector<Tag> items;
};

namespace {

// Like a real host, a pattern of more copies than this is refused.
const int MOST_PATTERN_INSTANCES = 100000;

struct HostState {
    HostScript script;
    std::set<ObjectList> live_lists;  // made by the host and not yet released
    std::vector<RecordedCall> calls;
    std::map<std::string, int> call_counts;
    std::map<Tag, Point3> start_points;  // what a curve query at parameter 0 answers
    std::map<Tag, int> patterns;         // instance-set tag -> its count text
    Tag next_tag = 1;
};

HostState state;

// Opens a record of the call; ends the host here when the script says so.
RecordedCall &record(const char *name)
{
    const int nth = ++state.call_counts[name];
    if (state.script.end_abruptly_at.call == name && state.script.end_abruptly_at.nth == nth)
        _exit(HOST_ENDED_IN_A_CALL);
    state.calls.push_back(RecordedCall{});
    RecordedCall &call = state.calls.back();
    call.name = name;
    return call;
}

// The code the script makes this call fail with, 0 for none.
int injected_code(const std::string &name)
{
    const int nth = state.call_counts[name];
    for (const HostScript::Failure &failure : state.script.failures)
        if (failure.call == name && failure.nth == nth) return failure.code;
    return 0;
}

// Opens a record and tells whether the script makes this call fail.
RecordedCall &begin(const char *name, int *code)
{
    RecordedCall &call = record(name);
    *code = injected_code(name);
    return call;
}

void add_point(RecordedCall &call, const Point3 *p) { call.reals.insert(call.reals.end(), {p->x, p->y, p->z}); }

Tag new_tag(RecordedCall &call)
{
    const Tag tag = state.next_tag++;
    call.out_tags.push_back(tag);
    return tag;
}

ObjectList new_list()
{
    ObjectList list = new ObjectListRec;
    state.live_lists.insert(list);
    return list;
}

int finish(RecordedCall &call, int code)
{
    call.rc = code;
    return code;
}

}  // namespace

extern "C" {

int UF_initialize(void)
{
    int fail;
    RecordedCall &call = begin("UF_initialize", &fail);
    return finish(call, fail);
}

int UF_terminate(void)
{
    int fail;
    RecordedCall &call = begin("UF_terminate", &fail);
    return finish(call, fail);
}

int UF_get_fail_message(int code, char message[136])
{
    // Not recorded as a modelling call: it belongs to the report itself.
    auto found = state.script.fail_messages.find(code);
    if (found == state.script.fail_messages.end()) return 1;
    std::snprintf(message, 136, "%s", found->second.c_str());
    return 0;
}

int UF_MODL_create_cyl1(int sign, const Point3 *origin, const char *height, const char *diameter,
                        const Point3 *axis, Tag *cylinder)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_cyl1", &fail);
    call.ints = {sign};
    add_point(call, origin);
    call.texts = {height, diameter};
    add_point(call, axis);
    if (!fail) *cylinder = new_tag(call);
    return finish(call, fail);
}

int UF_MODL_create_spline(int num_poles, int order, const double *knots, const double *poles, Tag *spline,
                          int *k_fixup, int *p_fixup)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_spline", &fail);
    call.ints = {num_poles, order};
    call.reals.assign(knots, knots + num_poles + order);
    call.reals.insert(call.reals.end(), poles, poles + 4 * num_poles);
    if (!fail) {
        *spline = new_tag(call);
        const Point3 offset = state.script.spline_start_offset;
        state.start_points[*spline] = Point3{poles[0] + offset.x, poles[1] + offset.y, poles[2] + offset.z};
        *k_fixup = 0;
        *p_fixup = 0;
    }
    return finish(call, fail);
}

int UF_CURVE_create_arc_thru_3pts(int flag, const Point3 *start, const Point3 *mid, const Point3 *end, Tag *arc)
{
    int fail;
    RecordedCall &call = begin("UF_CURVE_create_arc_thru_3pts", &fail);
    call.ints = {flag};
    add_point(call, start);
    add_point(call, mid);
    add_point(call, end);
    if (!fail) {
        *arc = new_tag(call);
        state.start_points[*arc] = *start;
    }
    return finish(call, fail);
}

int UF_MODL_ask_curve_props(Tag curve, double parm, Point3 *point, Point3 *tangent, Point3 *p_norm,
                            Point3 *b_norm, double *torsion, double *rad_of_cur)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_ask_curve_props", &fail);
    call.tags = {curve};
    call.reals = {parm};
    auto found = state.start_points.find(curve);
    if (!fail && found == state.start_points.end()) fail = 901;
    if (!fail) {
        *point = found->second;
        *tangent = *p_norm = *b_norm = Point3{0, 0, 0};
        *torsion = *rad_of_cur = 0.0;
        call.out_reals = {point->x, point->y, point->z};
    }
    return finish(call, fail);
}

int UF_VEC3_angle_between(const Point3 *from, const Point3 *to, const Point3 *ref, double *angle)
{
    int fail;
    RecordedCall &call = begin("UF_VEC3_angle_between", &fail);
    add_point(call, from);
    add_point(call, to);
    add_point(call, ref);
    if (!fail) {
        // Counter-clockwise about ref, in [0, 2 pi).
        const double cx = from->y * to->z - from->z * to->y;
        const double cy = from->z * to->x - from->x * to->z;
        const double cz = from->x * to->y - from->y * to->x;
        const double sine = cx * ref->x + cy * ref->y + cz * ref->z;
        const double cosine = from->x * to->x + from->y * to->y + from->z * to->z;
        double a = std::atan2(sine, cosine);
        if (a < 0) a += 2.0 * M_PI;
        *angle = a;
        call.out_reals = {a};
    }
    return finish(call, fail);
}

int UF_VEC3_distance(const Point3 *a, const Point3 *b, double *distance)
{
    int fail;
    RecordedCall &call = begin("UF_VEC3_distance", &fail);
    add_point(call, a);
    add_point(call, b);
    if (!fail) {
        *distance = state.script.distance_given ? state.script.distance
                                                : std::sqrt((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) +
                                                            (a->z - b->z) * (a->z - b->z));
        call.out_reals = {*distance};
    }
    return finish(call, fail);
}

int UF_CURVE_create_line(const Line *line, Tag *line_tag)
{
    int fail;
    RecordedCall &call = begin("UF_CURVE_create_line", &fail);
    add_point(call, &line->start);
    add_point(call, &line->end);
    if (!fail) {
        *line_tag = new_tag(call);
        state.start_points[*line_tag] = line->start;
    }
    return finish(call, fail);
}

int UF_CURVE_create_fillet(int type, const Tag curves[3], const Point3 *center, double radius,
                           const int trim_opts[3], const int arc_opts[3], Tag *fillet)
{
    int fail;
    RecordedCall &call = begin("UF_CURVE_create_fillet", &fail);
    call.ints = {type, trim_opts[0], trim_opts[1], trim_opts[2], arc_opts[0], arc_opts[1], arc_opts[2]};
    call.tags = {curves[0], curves[1], curves[2]};
    add_point(call, center);
    call.reals.push_back(radius);
    if (!fail) *fillet = new_tag(call);
    return finish(call, fail);
}

int UF_MODL_create_list(ObjectList *list)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_list", &fail);
    if (!fail) *list = new_list();
    return finish(call, fail);
}

int UF_MODL_put_list_item(ObjectList list, Tag item)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_put_list_item", &fail);
    call.tags = {item};
    if (!fail && list == nullptr) fail = 902;
    if (!fail) list->items.push_back(item);
    return finish(call, fail);
}

int UF_MODL_ask_list_item(ObjectList list, int index, Tag *item)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_ask_list_item", &fail);
    call.ints = {index};
    if (!fail && (list == nullptr || index < 0 || index >= static_cast<int>(list->items.size()))) fail = 903;
    if (!fail) {
        *item = list->items[index];
        call.out_tags = {*item};
    }
    return finish(call, fail);
}

int UF_MODL_ask_list_count(ObjectList list, int *count)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_ask_list_count", &fail);
    if (!fail && list == nullptr) fail = 904;
    if (!fail) {
        *count = static_cast<int>(list->items.size());
        call.ints = {*count};
    }
    return finish(call, fail);
}

int UF_MODL_delete_list(ObjectList *list)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_delete_list", &fail);
    if (!fail && *list == nullptr) fail = 905;
    if (!fail) {
        call.tags = (*list)->items;
        state.live_lists.erase(*list);
        delete *list;
        *list = nullptr;
    }
    return finish(call, fail);
}

int UF_MODL_create_extruded1(ObjectList curves, const char *taper, const char *limits[2], const Point3 *point,
                             const Point3 *direction, int sign, Tag target, ObjectList *features)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_extruded1", &fail);
    if (curves != nullptr) call.tags = curves->items;
    call.tags.push_back(target);
    call.texts = {taper, limits[0], limits[1]};
    add_point(call, point);
    add_point(call, direction);
    call.ints = {sign};
    if (!fail && curves == nullptr) fail = 906;
    if (!fail) {
        *features = new_list();
        (*features)->items.push_back(new_tag(call));
    }
    return finish(call, fail);
}

int UF_OBJ_set_blank_status(Tag object, int status)
{
    int fail;
    RecordedCall &call = begin("UF_OBJ_set_blank_status", &fail);
    call.tags = {object};
    call.ints = {status};
    return finish(call, fail);
}

int UF_OBJ_delete_object(Tag object)
{
    int fail;
    RecordedCall &call = begin("UF_OBJ_delete_object", &fail);
    call.tags = {object};
    return finish(call, fail);
}

int UF_MODL_create_circular_iset(int method, const Point3 *origin, const Point3 *axis, const char *count,
                                 const char *angle, ObjectList features, Tag *iset)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_circular_iset", &fail);
    call.ints = {method};
    add_point(call, origin);
    add_point(call, axis);
    call.texts = {count, angle};
    if (features != nullptr) call.tags = features->items;
    if (!fail) {
        *iset = new_tag(call);
        state.patterns[*iset] = std::atoi(count);
    }
    return finish(call, fail);
}

int UF_MODL_ask_instance(Tag iset, ObjectList *instances)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_ask_instance", &fail);
    call.tags = {iset};
    if (!fail && state.patterns.count(iset) == 0) fail = 907;
    if (!fail) {
        // As many instances as the pattern's count text asked for, unless scripted.
        const int count = state.script.instance_count >= 0 ? state.script.instance_count : state.patterns[iset];
        if (count > MOST_PATTERN_INSTANCES) return finish(call, 908);
        *instances = new_list();
        for (int i = 0; i < count; ++i) (*instances)->items.push_back(new_tag(call));
    }
    return finish(call, fail);
}

int UF_MODL_create_set_of_feature(const char *name, const Tag *features, int count, int flag, Tag *set)
{
    int fail;
    RecordedCall &call = begin("UF_MODL_create_set_of_feature", &fail);
    call.texts = {name};
    if (count > 0) call.tags.assign(features, features + count);
    call.ints = {count, flag};
    if (!fail) *set = new_tag(call);
    return finish(call, fail);
}

// The dialogs answer from the script; they have no failure code to inject.
int uc1603(const char *title, int default_item, const char items[][MENU_ITEM_WIDTH], int count)
{
    RecordedCall &call = record("uc1603");
    call.texts.push_back(title);
    for (int i = 0; i < count; ++i) call.texts.push_back(std::string(items[i], MENU_ITEM_WIDTH));
    call.ints = {default_item, count};
    return finish(call, state.script.menu_result);
}

int uc1609(const char *title, const char labels[][DIALOG_LABEL_WIDTH], int count, double values[], int *ia)
{
    RecordedCall &call = record("uc1609");
    call.texts.push_back(title);
    for (int i = 0; i < count; ++i) call.texts.push_back(std::string(labels[i], DIALOG_LABEL_WIDTH));
    call.ints = {count, *ia};
    call.reals.assign(values, values + count);
    if (state.script.dialog_writes_values)
        for (int i = 0; i < count && i < 3; ++i) values[i] = state.script.dialog_values[i];
    *ia = 77;  // the host may write here; the plug-in must not care
    return finish(call, state.script.dialog_result);
}

int UF_VIEW_fit_view(Tag view, double fraction)
{
    int fail;
    RecordedCall &call = begin("UF_VIEW_fit_view", &fail);
    call.tags = {view};
    call.reals = {fraction};
    return finish(call, fail);
}

}  // extern "C"

std::vector<RecordedCall> PluginRun::named(const std::string &name) const
{
    std::vector<RecordedCall> found;
    for (const RecordedCall &call : calls)
        if (call.name == name) found.push_back(call);
    return found;
}

std::vector<std::string> PluginRun::names() const
{
    std::vector<std::string> all;
    for (const RecordedCall &call : calls) all.push_back(call.name);
    return all;
}

int PluginRun::index_of(const std::string &name, int from) const
{
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
        if (calls[i].name == name) return i;
    return -1;
}

void start_recording(const HostScript &script)
{
    for (ObjectList list : state.live_lists) delete list;
    state = HostState{};
    state.script = script;
}

std::vector<RecordedCall> recorded_calls() { return state.calls; }

int live_list_count() { return static_cast<int>(state.live_lists.size()); }
