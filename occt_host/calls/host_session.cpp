// The host session and the bookkeeping every host call shares.
#include "calls/host_session.h"

#include <chrono>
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
        char *end = nullptr;
        const std::string nth = entry.substr(first + 1, second - first - 1);
        const std::string code = entry.substr(second + 1);
        failure.nth = static_cast<int>(std::strtol(nth.c_str(), &end, 10));
        if (nth.empty() || *end != '\0' || failure.nth < 1) return "\"" + entry + "\": nth must be a whole number from 1";
        failure.code = static_cast<int>(std::strtol(code.c_str(), &end, 10));
        if (code.empty() || *end != '\0' || failure.code == 0) return "\"" + entry + "\": code must be a non-zero integer";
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
