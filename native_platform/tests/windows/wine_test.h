// The small harness of the tests run under wine: a line per case, and the closing count that
// CI reads.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// Everything left to read from a handle (a pipe's read end, until its write ends are closed).
inline std::string readToEnd(HANDLE handle)
{
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

class WineTestRun
{
public:
    // An empty problem is a pass.
    void report(const char* name, const std::string& problem)
    {
        if (problem.empty()) {
            ++m_passed;
            std::printf("PASS   : %s\n", name);
        } else {
            ++m_failed;
            std::printf("FAIL!  : %s: %s\n", name, problem.c_str());
        }
        std::fflush(stdout);
    }

    int finish() const
    {
        std::printf("%d passed, %d failed\n", m_passed, m_failed);
        std::fflush(stdout);
        return m_failed == 0 ? 0 : 1;
    }

private:
    int m_passed = 0;
    int m_failed = 0;
};

// Text for a failure message: printable ASCII as it is, anything else as \uXXXX.
inline std::string visible(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        }
    }
    return out;
}

inline std::string visible(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
            out += escaped;
        }
    }
    return out;
}
