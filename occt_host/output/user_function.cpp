// Running the plug-in as a CAD host runs a user function: load it, call ufusr once, unload it.
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <dlfcn.h>

#include <cstdio>

#include "files/file_set.h"
#include "output/run_session.h"

namespace spurgear {

namespace {

// Standard output belongs to the plug-in's failure reports: OpenCASCADE's
// messenger (the STEP writer's statistics among it) prints nothing.
void silence_messenger()
{
    static bool done = false;
    if (done) return;
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    done = true;
}

// What ufusr_ask_unload answers to have the library unloaded as soon as ufusr returns.
const int UNLOAD_IMMEDIATELY = 1;

Error call_user_function(const std::string &plugin_path)
{
    void *library = dlopen(plugin_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return error(ErrorKind::PLUGIN, std::string("cannot load the plug-in: ") + dlerror());
    using Entry = void (*)(char *, int *, int);
    using AskUnload = int (*)(void);
    Entry entry = reinterpret_cast<Entry>(dlsym(library, "ufusr"));
    AskUnload ask_unload = reinterpret_cast<AskUnload>(dlsym(library, "ufusr_ask_unload"));
    if (entry == nullptr || ask_unload == nullptr) {
        dlclose(library);
        return error(ErrorKind::PLUGIN, "the plug-in " + plugin_path + " does not export " +
                                            (entry == nullptr ? "ufusr" : "ufusr_ask_unload"));
    }
    char parameter[1] = {0};
    int return_code = 0;
    entry(parameter, &return_code, 0);
    std::fflush(stdout);
    // Anything else keeps the library loaded until the process ends.
    if (ask_unload() == UNLOAD_IMMEDIATELY) dlclose(library);
    return {};
}

}  // namespace

Error run_user_function(const RunRequest &request)
{
    silence_messenger();
    reset_session();
    HostSession &s = session();
    s.answers = request.answers;
    s.failures = request.failures;
    s.body_method = request.body_method;
    // The journal is staged like every other file: a run that fails still
    // leaves its journal, and one whose writes failed leaves none rather than
    // a journal cut off mid-line.
    FileSet journal_files;
    StagedStream journal;
    if (!request.journal_path.empty()) {
        if (Error problem = open_staged_stream(&journal_files, request.journal_path, &journal)) return problem;
        s.journal = journal.file;
    }
    const Error problem = call_user_function(request.plugin_path);
    if (s.journal == nullptr) return problem;
    s.journal = nullptr;
    Error journal_problem = close_staged_stream(&journal);
    if (!journal_problem) journal_problem = commit_files(&journal_files, nullptr);
    return problem ? problem : journal_problem;
}

}  // namespace spurgear
