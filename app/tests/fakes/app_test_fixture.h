// Puts fresh fakes in place of the platform services and captures the unhandled-error lines.
#pragma once

#include "diagnostics_capture.h"
#include "fake_clipboard.h"
#include "fake_lan.h"
#include "fake_network_source.h"
#include "fake_preference_store.h"
#include "fake_process_launcher.h"
#include "fake_provisioning.h"
#include "fake_saved_passwords.h"
#include "fake_url_opener.h"
#include "fake_wifi_scan_desktop_platform.h"
#include "platform/diagnostics.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "route_lookup.h"

#include <QStringList>

#include <memory>

namespace zel::testing {

// True inside a network namespace that netns-run or a test's wrapper script made: they say so
// in ZEL_PRIVATE_NETWORK. (Comparing namespaces with pid 1's proves nothing in a container,
// where pid 1 has a namespace of its own too.)
inline bool inPrivateNetworkNamespace()
{
    return qEnvironmentVariable("ZEL_PRIVATE_NETWORK") == QLatin1String("1");
}

struct AppTestFixture
{
    AppTestFixture()
    {
        services::clear();
        services::setPreferenceStore(preferences);
        services::setUrlOpener(urlOpener);
        services::setProcessLauncher(processLauncher);
        services::setProvisioningSessionFactory(provisioning->factory());
        services::setNetworkSource(networkSource);
        services::setClock(clock);
        services::setKernelViewLookup(
            [kernel = kernel](std::uint32_t address) { return kernel->view(address); });
        // A search finds nothing on an empty fake LAN behind wlan0; tests of the search put
        // their own LAN in its place.
        services::setControllerFinderFactory([lan = lan] {
            return std::make_unique<pc_network::ControllerFinder>(
                pc_network::testing::fakeServices(lan, FakeKernel::wlan0().index));
        });
        // The search for new devices during a long wait, on the same LAN and router.
        services::setNewDeviceSearchFactory([lan = lan, router = router] {
            pc_network::NewDeviceSearch::Services search;
            search.sweep = pc_network::testing::fakeServices(lan, FakeKernel::wlan0().index);
            search.router = [router](const pc_network::Adapter&) { return *router; };
            return std::make_unique<pc_network::NewDeviceSearch>(std::move(search));
        });
        // The status check on the same fake LAN, behind wlan0; names resolve to nothing.
        services::setControllerCheckFactory([lan = lan, kernel = kernel] {
            pc_network::ControllerCheck::Services check;
            check.kernelView = [kernel](std::uint32_t address) { return kernel->view(address); };
            check.http = std::make_unique<pc_network::testing::FakeHttp>(lan);
            check.table =
                std::make_shared<pc_network::testing::FakeTable>(lan, FakeKernel::wlan0().index);
            return std::make_unique<pc_network::ControllerCheck>(std::move(check));
        });
        services::setWindowActivity(window);
        services::setClipboard(clipboard);
        // This PC keeps no password until the test gives it one.
        services::setSavedPasswordLookup(savedPasswords);
        // No test asks the real radio: the list is whatever the test sets.
        setScanAnswer(QStringLiteral("[]"));
        installDiagnostics();
    }

    ~AppTestFixture()
    {
        services::clear();
        wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(nullptr);
    }

    void setScanAnswer(const QString& json)
    {
        scanner = wifi_scan_desktop::FakeWifiScanDesktopPlatform::answering(json);
        wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(scanner);
    }

    // For tests that broadcast for real, inside a network namespace of their own.
    // The kernel's own view, for tests in a namespace whose links are the test's own.
    void useRealKernel()
    {
        requirePrivateNetwork();
        services::setKernelViewLookup(&pc_network::kernelViewTowards);
    }

    void useRealProvisioner()
    {
        requirePrivateNetwork();
        services::setProvisioningSessionFactory(&espTouchSession);
        kernel->set(FakeKernel::loopbackAsLan());
    }

    // Real sockets only inside a network namespace that the test's wrapper made: never on the
    // machine's own network.
    static void requirePrivateNetwork()
    {
        if (!inPrivateNetworkNamespace())
            qFatal("this test sends for real: run it in a network namespace of its own "
                   "(zel_add_test's NETNS, or its wrapper script)");
    }

    AppTestFixture(const AppTestFixture&) = delete;
    AppTestFixture& operator=(const AppTestFixture&) = delete;

    std::shared_ptr<FakePreferenceStore> preferences = std::make_shared<FakePreferenceStore>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeProcessLauncher> processLauncher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<wifi_scan_desktop::FakeWifiScanDesktopPlatform> scanner;
    std::shared_ptr<FakeProvisioning> provisioning = std::make_shared<FakeProvisioning>();
    std::shared_ptr<FakeNetworkSource> networkSource = std::make_shared<FakeNetworkSource>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    std::shared_ptr<FakeSavedPasswords> savedPasswords = std::make_shared<FakeSavedPasswords>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // The test says when the first frame is shown and when the window is activated.
    std::shared_ptr<WindowActivity> window = std::make_shared<WindowActivity>();
    std::shared_ptr<pc_network::testing::FakeLan> lan =
        std::make_shared<pc_network::testing::FakeLan>();
    // The router of the fake LAN's wlan0 (192.168.1.1); absent: not known.
    std::shared_ptr<std::optional<std::uint32_t>> router =
        std::make_shared<std::optional<std::uint32_t>>(0xC0A80101u);
    DiagnosticsCapture diagnostics;
    QStringList& unhandled = diagnostics.unhandled;
};

} // namespace zel::testing
