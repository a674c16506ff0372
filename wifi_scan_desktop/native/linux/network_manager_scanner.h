// Lists the visible wireless networks through NetworkManager's D-Bus API and writes them as
// the scanner's JSON answer; network_manager_mapping.h says what goes into each key.
#pragma once

#include <chrono>
#include <stdexcept>

#include <QDBusConnection>
#include <QString>

namespace wifi_scan_desktop {

// A scan that cannot be made; the text tells the user what is wrong.
class NativeScanError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class NetworkManagerScanner
{
public:
    struct Options
    {
        // How long a requested scan may take before the networks NetworkManager already
        // knows are reported instead.
        std::chrono::milliseconds scanTimeout{5000};
        // Bound on each D-Bus call, so that a stuck NetworkManager cannot hold the scan.
        std::chrono::milliseconds callTimeout{5000};
    };

    explicit NetworkManagerScanner(QDBusConnection bus);
    NetworkManagerScanner(QDBusConnection bus, Options options);

    // Blocks for up to scanTimeout plus the calls, so it runs on a worker thread (it needs
    // that thread's event loop for NetworkManager's signals). Throws NativeScanError.
    QString scan() const;

private:
    QDBusConnection m_bus;
    Options m_options;
};

} // namespace wifi_scan_desktop
