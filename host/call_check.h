// Checking host calls: the one routine that reports a failed host call on standard output.
#ifndef SPURWORK_CALL_CHECK_H
#define SPURWORK_CALL_CHECK_H

// Prints nothing and returns 0 when code is 0. Otherwise prints
//   "<file>, line <line>:  <call_text>"
// and then the host's failure text for code, or the bare code when the host
// has none, and returns code unchanged. Never stops the run.
int report_call_failure(const char *file, int line, const char *call_text, int code);

// Makes a host call and checks it, with the call's own source text as the
// call text and the call site's file and line.
#define CHECKED_CALL(call) report_call_failure(__FILE__, __LINE__, #call, (call))

// One line "spurwork: <text>" on standard output, for a step the run
// refuses or cannot take (the run goes on to the view fit).
void report_problem(const char *text);

#endif
