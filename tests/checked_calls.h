// The plug-in's checked host calls with their report texts, and the calls it leaves unchecked:
// one table for fault injection through the recording host and through the spurgear host.
#ifndef SPURWORK_TESTS_CHECKED_CALLS_H
#define SPURWORK_TESTS_CHECKED_CALLS_H

#include <cstdlib>
#include <fstream>
#include <string>

// Making the nth call (from 1) of a name fail, in the default gear of a tooth
// system, gives a report of this text from this file first.
struct CheckedCallCase {
    int tooth_system;  // 1 builds the radial lines, 2 the root above the base circle
    const char *call;
    int nth;
    const char *file;
    const char *text;
};

const CheckedCallCase CHECKED_CALLS[] = {
    {2, "UF_initialize", 1, "host/entry.cpp", "UF_initialize()"},
    {2, "UF_terminate", 1, "host/entry.cpp", "UF_terminate()"},
    {2, "UF_MODL_create_spline", 1, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &lh_spline, &k_fixup,&p_fixup)"},
    {2, "UF_MODL_create_spline", 2, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &rh_spline, &k_fixup,&p_fixup)"},
    {1, "UF_CURVE_create_line", 1, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&lh_base_spline)"},
    {1, "UF_CURVE_create_line", 2, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&rh_base_spline)"},
    {1, "UF_MODL_create_list", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_create_list(&loop_list)"},
    {1, "UF_MODL_put_list_item", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, od_arc_tag)"},
    {1, "UF_MODL_put_list_item", 2, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_spline)"},
    {1, "UF_MODL_put_list_item", 3, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_base_spline)"},
    {1, "UF_MODL_put_list_item", 4, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_fillet)"},
    {1, "UF_MODL_put_list_item", 5, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, root_arc_tag)"},
    {1, "UF_MODL_put_list_item", 6, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_fillet)"},
    {1, "UF_MODL_put_list_item", 7, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_base_spline)"},
    {1, "UF_MODL_put_list_item", 8, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_spline)"},
    {1, "UF_MODL_ask_list_item", 1, "solid/blank_and_pattern.cpp", "UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)"},
    {1, "UF_MODL_create_list", 2, "solid/blank_and_pattern.cpp", "UF_MODL_create_list(&loop_list)"},
    {1, "UF_MODL_put_list_item", 9, "solid/blank_and_pattern.cpp", "UF_MODL_put_list_item(loop_list, tooth_gap_tag)"},
    {2, "UF_MODL_ask_list_count", 1, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_count(instances_feature_list,&num_instances)"},
    {2, "UF_MODL_ask_list_item", 5, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_item(instances_feature_list,i,&temp_tag)"},
    {2, "UF_VIEW_fit_view", 1, "solid/blank_and_pattern.cpp", "UF_VIEW_fit_view(NULL_TAG, 1.0)"},
};

// Every other host call's code goes unlooked at. System 1 with 60 teeth drops
// its radial lines, so a run of it makes every one of these calls.
const int UNCHECKED_CALLS_TOOTH_SYSTEM = 1;
const double UNCHECKED_CALLS_TEETH = 60.0;
const char *const UNCHECKED_CALLS[] = {
    "UF_MODL_create_cyl1",      "UF_CURVE_create_arc_thru_3pts", "UF_MODL_ask_curve_props",
    "UF_VEC3_angle_between",    "UF_VEC3_distance",              "UF_CURVE_create_fillet",
    "UF_MODL_create_extruded1", "UF_MODL_delete_list",           "UF_OBJ_set_blank_status",
    "UF_OBJ_delete_object",     "UF_MODL_create_circular_iset",  "UF_MODL_ask_instance",
    "UF_MODL_create_set_of_feature",
};

// The line of a source file, by the path a report names it (under SPURWORK_SOURCE_DIR).
inline std::string source_line(const std::string &file, int line)
{
    std::ifstream source(std::string(SPURWORK_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int i = 0; i < line && std::getline(source, text); ++i) {
    }
    return text;
}

// Whether a source line holds c's report text and, after it, the call itself:
// a checked call split over lines would have compilers disagree on its line.
inline bool holds_the_checked_call(const std::string &line_text, const CheckedCallCase &c)
{
    const std::string literal = std::string("\"") + c.text + "\"";
    const size_t text = line_text.find(literal);
    return text != std::string::npos &&
           line_text.find(std::string(c.call) + "(", text + literal.size()) != std::string::npos;
}

// The line number of the report that output starts with, if it names c's
// file; 0 otherwise.
inline int reported_line(const std::string &output, const CheckedCallCase &c)
{
    const std::string prefix = std::string(c.file) + ", line ";
    if (output.compare(0, prefix.size(), prefix) != 0) return 0;
    return std::atoi(output.c_str() + prefix.size());
}

// The two-line report of c at that line, ending with the host's line for the code.
inline std::string report_of(const CheckedCallCase &c, int line, const std::string &code_line)
{
    return std::string(c.file) + ", line " + std::to_string(line) + ":  " + c.text + "\n" + code_line + "\n";
}

#endif
