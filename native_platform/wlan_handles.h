// The WLAN API's resources, each released on every way out: the memory it hands out and an open
// client handle. Shared by the scanner, the PC-network probe and the connection calls.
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

// One of the interface's values (WlanQueryInterface); empty when the API refuses it or hands
// back less than a T.
template <typename T>
Memory<T> queryInterface(HANDLE client, const GUID& guid, WLAN_INTF_OPCODE opcode)
{
    DWORD size = 0;
    PVOID data = nullptr;
    WLAN_OPCODE_VALUE_TYPE valueType{};
    const DWORD error =
        WlanQueryInterface(client, &guid, opcode, nullptr, &size, &data, &valueType);
    Memory<T> memory(static_cast<T*>(data));
    if (error != ERROR_SUCCESS || !memory || size < sizeof(T))
        return nullptr;
    return memory;
}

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
