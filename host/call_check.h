// Checking host calls: the one routine that reports a failed host call on standard output.
#ifndef SPURWORK_CALL_CHECK_H
#define SPURWORK_CALL_CHECK_H

// Prints nothing and returns 0 when code is 0. Otherwise prints
//   "<file>, line <line>:  <call_text>"
// and then the host's failure text for code, or the bare code when the host
// has none, and returns code unchanged. Never stops the run.
int report_call_failure(const char *file, int line, const char *call_text, int code);

// Makes a host call and checks it: CHECKED_CALL("<report text>", call).
//
// The report text is output: the failure report prints it byte for byte, and
// designers' scripts and our tests match it. So it is a fixed string literal
// written beside the call (the "" pasting refuses anything but a literal),
// never the call's own source text (#call), which reformatting the line or
// renaming a variable would silently change. The file and line are the call
// site's. Keep each checked call on one line: for an invocation spread over
// several lines GCC gives __LINE__ of the macro's name and Clang that of its
// closing parenthesis, and the report must name the line that holds the call.
#define CHECKED_CALL(call_text, call) report_call_failure(__FILE__, __LINE__, "" call_text, (call))

// One line "spurwork: <text>" on standard output, for a step the run
// refuses or cannot take (the run goes on to the view fit).
void report_problem(const char *text);

#endif
