// The URL handler check under wine, against schemes that register_test_schemes.sh writes
// into HKCR of the test's wine prefix (wine's association lookup reads HKCR only).
#include <windows.h>

#include <string>

#include "url_handler.h"
#include "wine_test.h"

namespace {

struct Case
{
    const char* name;
    const wchar_t* scheme;
    bool expected;
};

const Case cases[] = {
    {"scheme with an open command", L"zel-test-handler", true},
    {"scheme spelled in capitals", L"ZEL-TEST-HANDLER", true},
    {"open command longer than the answer buffer", L"zel-test-long", true},
    {"scheme key without a command", L"zel-test-no-command", false},
    {"unknown scheme", L"zel-test-unknown", false},
    {"empty scheme", L"", false},
};

} // namespace

int main()
{
    WineTestRun run;
    for (const Case& test : cases) {
        const bool answer = native_platform::hasUrlHandler(test.scheme);
        run.report(test.name, answer == test.expected
                                  ? std::string()
                                  : std::string("answered ") + (answer ? "true" : "false"));
    }
    return run.finish();
}
