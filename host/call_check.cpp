// Checking host calls: the two-line failure report.
#include "host/call_check.h"

#include <cstdio>

#include "host/host_modelling.h"

int report_call_failure(const char *file, int line, const char *call_text, int code)
{
    if (code == 0) return 0;
    std::printf("%s, line %d:  %s\n", file, line, call_text);
    char message[136] = {0};
    if (UF_get_fail_message(code, message) != 0) {
        std::printf("    returned a %d\n", code);
    } else {
        message[135] = '\0';  // a host that filled the whole buffer still prints a text
        std::printf("    returned error %d:  %s\n", code, message);
    }
    // The host process may die later; the report must already be out.
    std::fflush(stdout);
    return code;
}

void report_problem(const char *text)
{
    std::printf("spurwork: %s\n", text);
    std::fflush(stdout);
}
