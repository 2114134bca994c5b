// Fuzzes a whole plug-in run: arbitrary menu and dialog outcomes, arbitrary
// doubles for the three values, and arbitrary host distances and instance counts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/recording_host.h"

extern "C" void ufusr(char *param, int *retcode, int param_len);

namespace {

template <typename T>
T take(const uint8_t *&data, size_t &size)
{
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HostScript script;
    script.menu_result = take<int32_t>(data, size);
    // Mostly real systems and accepted dialogs, so the build itself is reached.
    if ((script.menu_result & 0xff) < 200) script.menu_result = 5 + (script.menu_result & 0xff) % 6;
    script.dialog_result = 3 + (take<uint8_t>(data, size) % 3);
    script.dialog_writes_values = true;
    for (double &value : script.dialog_values) value = take<double>(data, size);
    const uint8_t extras = take<uint8_t>(data, size);
    if (extras & 1) {
        script.distance_given = true;
        script.distance = take<double>(data, size);
    }
    if (extras & 2) script.instance_count = take<uint16_t>(data, size) % 2000;
    if (extras & 4) script.failures.push_back({"UF_MODL_put_list_item", 1 + take<uint8_t>(data, size) % 10, 77});

    start_recording(script);
    // The plug-in's reports go to standard output; keep them out of the fuzzer's log.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (!quiet) __builtin_trap();
    char param[1] = {0};
    int retcode = 0;
    ufusr(param, &retcode, 0);
    const std::vector<RecordedCall> calls = recorded_calls();
    // Whatever the answers, the run ends with the view fit and the shutdown.
    if (calls.size() >= 2 && (calls[calls.size() - 2].name != "UF_VIEW_fit_view" || calls.back().name != "UF_terminate"))
        __builtin_trap();
    return 0;
}
