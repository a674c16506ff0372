// The WLAN API's resources, each released on every way out: the memory it hands out and an open
// client handle. Shared by the scanner and the PC-network probe.
#pragma once

#include <windows.h>
#include <wlanapi.h>

#include <memory>

namespace wlan {

struct MemoryFree
{
    void operator()(void* memory) const { WlanFreeMemory(memory); }
};
template <typename T>
using Memory = std::unique_ptr<T, MemoryFree>;

// A client handle of the WLAN API's second version, opened on construction. error() is the
// API's answer (ERROR_SUCCESS when open); the handle is closed with the object.
class Client
{
public:
    Client()
    {
        DWORD negotiated = 0;
        m_error = WlanOpenHandle(2, nullptr, &negotiated, &m_handle);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client()
    {
        if (m_error == ERROR_SUCCESS)
            WlanCloseHandle(m_handle, nullptr);
    }

    DWORD error() const { return m_error; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
    DWORD m_error = ERROR_SUCCESS;
};

} // namespace wlan
