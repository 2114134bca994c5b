// Running the plug-in as a CAD host runs a user function: load it, call ufusr once, unload it.
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <dlfcn.h>

#include <cstdio>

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
    if (!request.journal_path.empty()) {
        s.journal = std::fopen(request.journal_path.c_str(), "w");
        if (s.journal == nullptr) return error(ErrorKind::WRITE, "cannot write the journal " + request.journal_path);
    }
    const Error problem = call_user_function(request.plugin_path);
    if (s.journal != nullptr) {
        std::fclose(s.journal);
        s.journal = nullptr;
    }
    return problem;
}

}  // namespace spurgear
