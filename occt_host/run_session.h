// Running the plug-in as a CAD host runs a user function, and saving the part it built.
#ifndef SPURGEAR_RUN_SESSION_H
#define SPURGEAR_RUN_SESSION_H

#include <string>
#include <vector>

#include "occt_host/host_session.h"

namespace spurgear {

struct RunRequest {
    std::string plugin_path;
    DialogAnswers answers;
    std::string journal_path;  // empty: no journal
    BodyMethod body_method = BodyMethod::AUTOMATIC;
    std::vector<InjectedFailure> failures;
};

// Loads the plug-in, checks its two exports, calls ufusr once, and unloads it
// when ufusr_ask_unload says 1. The session keeps the part for saving.
// Returns an empty text, or why the plug-in could not be run.
std::string run_user_function(const RunRequest &request);

struct SaveRequest {
    std::string step_path;  // the PNG and JSON go beside it, with its stem
    bool stl = false;
};

struct SaveResult {
    std::string error;  // empty when every file was written
    bool wrote_step = false;
    bool valid = false;
    double volume = 0.0;
    int faces = 0;
    double check_seconds = 0.0, step_seconds = 0.0, picture_seconds = 0.0;
    std::vector<std::string> written;
};

// The checked body: a section prism that fails the validity check is built
// again by booleans. Fills valid, volume and faces of result.
const BodyBuild &checked_body(SaveResult *result);

// Writes the STEP (inch, body named), the PNG, the JSON summary and, on
// request, an STL, each through a temporary file renamed into place. A part
// with no valid solid writes no STEP.
SaveResult save_part(const SaveRequest &request);

// The JSON summary of the part the session holds.
std::string part_summary_json(const SaveResult &result);

// The file beside path with its extension replaced.
std::string sibling_path(const std::string &path, const char *extension);

// Writes data to path through a temporary file in the same folder.
bool write_file_atomically(const std::string &path, const std::string &data, std::string *error);

}  // namespace spurgear

#endif
