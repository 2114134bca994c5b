// The host session and the bookkeeping every host call shares.
#include "calls/host_session.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "calls/host_codes.h"
#include "calls/run_progress.h"

namespace spurgear {

HostSession &session()
{
    static HostSession the_session;
    return the_session;
}

void reset_session()
{
    HostSession &s = session();
    s.part.clear();
    s.failed_calls.clear();
    s.initialized = false;
    s.last_failure_code = 0;
    s.last_failure_text.clear();
    s.answers = DialogAnswers{};
    s.failures.clear();
    s.call_counts.clear();
    s.list_numbers.clear();
    s.lists_made = 0;
    s.body_method = BodyMethod::AUTOMATIC;
    s.menu_outcome = 0;
    s.data_outcome = 0;
    s.data_values.clear();
    s.dialog_problem.clear();
    s.view_fits = 0;
    s.view_fit_fraction = 1.0;
    s.body = BodyBuild{};
    s.body_revision = -1;
    s.body_build_seconds = 0.0;
}

const BodyBuild &current_body()
{
    HostSession &s = session();
    if (s.body_revision != s.part.revision) {
        const auto start = std::chrono::steady_clock::now();
        const ProgressStage building("building the body");
        s.body = build_body(s.part, s.body_method);
        s.body_build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.body_revision = s.part.revision;
    }
    return s.body;
}

namespace {

// Every call of the host interface (host/host_modelling.h and host/host_dialogs.h):
// the calls a failure can be injected into.
const char *const HOST_CALL_NAMES[] = {
    "UF_initialize", "UF_terminate", "UF_get_fail_message", "UF_MODL_create_cyl1", "UF_MODL_create_spline",
    "UF_CURVE_create_arc_thru_3pts", "UF_MODL_ask_curve_props", "UF_VEC3_angle_between", "UF_VEC3_distance",
    "UF_CURVE_create_line", "UF_CURVE_create_fillet", "UF_MODL_create_list", "UF_MODL_put_list_item",
    "UF_MODL_ask_list_item", "UF_MODL_ask_list_count", "UF_MODL_delete_list", "UF_MODL_create_extruded1",
    "UF_OBJ_set_blank_status", "UF_OBJ_delete_object", "UF_MODL_create_circular_iset", "UF_MODL_ask_instance",
    "UF_MODL_create_set_of_feature", "uc1603", "uc1609", "UF_VIEW_fit_view",
};

bool is_host_call(const std::string &name)
{
    for (const char *known : HOST_CALL_NAMES)
        if (name == known) return true;
    return false;
}

// A decimal integer from lowest to highest, the whole text (an optional minus sign, then digits).
bool parse_bounded_int(const std::string &text, long long lowest, long long highest, int *value)
{
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits) return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < lowest || parsed > highest) return false;
    *value = static_cast<int>(parsed);
    return true;
}

}  // namespace

std::string parse_injected_failures(const std::string &text, std::vector<InjectedFailure> *failures)
{
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        if (entry.empty()) continue;
        const size_t first = entry.find(':');
        const size_t second = first == std::string::npos ? std::string::npos : entry.find(':', first + 1);
        if (second == std::string::npos) return "\"" + entry + "\" is not call:nth:code";
        InjectedFailure failure;
        failure.call = entry.substr(0, first);
        if (!is_host_call(failure.call)) return "\"" + entry + "\": " + failure.call + " is not a call of the host interface";
        const std::string nth = entry.substr(first + 1, second - first - 1);
        const std::string code = entry.substr(second + 1);
        if (!parse_bounded_int(nth, 1, INT_MAX, &failure.nth))
            return "\"" + entry + "\": nth must be a whole number from 1 to " + std::to_string(INT_MAX);
        if (!parse_bounded_int(code, INT_MIN, INT_MAX, &failure.code) || failure.code == 0)
            return "\"" + entry + "\": code must be a non-zero integer from " + std::to_string(INT_MIN) + " to " +
                   std::to_string(INT_MAX);
        failures->push_back(failure);
    }
    return "";
}

HostCall::HostCall(const char *name, bool needs_initialize) : name_(name)
{
    HostSession &s = session();
    journalled_ = s.journal != nullptr;
    is_dialog_ = std::strcmp(name, "uc1603") == 0 || std::strcmp(name, "uc1609") == 0;
    if (needs_initialize && !s.initialized) {
        if (!s.failures.empty()) ++s.call_counts[name];
        refusal_ = fail(HOST_NOT_INITIALIZED, host_code_text(HOST_NOT_INITIALIZED));
        return;
    }
    if (s.failures.empty()) return;
    const int nth = ++s.call_counts[name];
    for (const InjectedFailure &failure : s.failures)
        if (failure.call == name && failure.nth == nth) {
            refusal_ = failure.code;
            s.last_failure_code = 0;  // an injected code keeps its fixed text, if it has one
        }
}

int HostCall::fail(int code, const std::string &text)
{
    HostSession &s = session();
    s.last_failure_code = code;
    s.last_failure_text = text.substr(0, MAX_FAIL_TEXT);
    return code;
}

int HostCall::finish(int code)
{
    HostSession &s = session();
    if (code != 0 && !is_dialog_) {
        const char *fixed = host_code_text(code);
        const std::string text = code == s.last_failure_code ? s.last_failure_text : fixed != nullptr ? fixed : "";
        s.failed_calls.push_back(FailedCall{name_, code, text});
    }
    if (s.journal != nullptr) {
        const nlohmann::json unset = nlohmann::json::array();
        const nlohmann::json record = {
            {"call", name_}, {"args", args.is_null() ? unset : args}, {"out", out.is_null() ? unset : out}, {"rc", code}};
        const std::string line = record.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
        std::fprintf(s.journal, "%s\n", line.c_str());
    }
    return code;
}

ObjectList new_numbered_list()
{
    HostSession &s = session();
    const ObjectList list = s.part.new_list();
    s.list_numbers[list] = ++s.lists_made;
    return list;
}

void release_numbered_list(ObjectList list)
{
    HostSession &s = session();
    s.list_numbers.erase(list);
    s.part.release_list(list);
}

nlohmann::json json_list(ObjectList list)
{
    const HostSession &s = session();
    if (!s.part.is_live(list)) return nullptr;
    const auto number = s.list_numbers.find(list);
    return {{"list", number == s.list_numbers.end() ? 0 : number->second}, {"count", list->items.size()}};
}

nlohmann::json json_list_items(ObjectList list)
{
    nlohmann::json named = json_list(list);
    if (!named.is_null()) named["items"] = list->items;
    return named;
}

nlohmann::json json_point(const Point3 *point)
{
    if (point == nullptr) return nullptr;
    return nlohmann::json::array({point->x, point->y, point->z});
}

nlohmann::json json_text(const char *text)
{
    if (text == nullptr) return nullptr;
    return std::string(text);
}

}  // namespace spurgear
