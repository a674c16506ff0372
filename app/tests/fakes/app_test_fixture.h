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

// One fixture for every test of the app, built once for all of them: its constructor makes
// each fake and the factories around them, which is most of a test file's compile time when
// every file compiles it again (sanitizer builds above all).
struct AppTestFixture
{
    AppTestFixture();
    ~AppTestFixture();

    void setScanAnswer(const QString& json);

    // The kernel's own view, for tests in a namespace whose links are the test's own.
    void useRealKernel();

    // For tests that broadcast for real, inside a network namespace of their own.
    void useRealProvisioner();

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

    std::shared_ptr<FakePreferenceStore> preferences;
    std::shared_ptr<FakeUrlOpener> urlOpener;
    std::shared_ptr<FakeProcessLauncher> processLauncher;
    std::shared_ptr<wifi_scan_desktop::FakeWifiScanDesktopPlatform> scanner;
    std::shared_ptr<FakeProvisioning> provisioning;
    std::shared_ptr<FakeNetworkSource> networkSource;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakeKernel> kernel;
    std::shared_ptr<FakeSavedPasswords> savedPasswords;
    std::shared_ptr<FakeClipboard> clipboard;
    // The test says when the first frame is shown and when the window is activated.
    std::shared_ptr<WindowActivity> window;
    std::shared_ptr<pc_network::testing::FakeLan> lan;
    // The router of the fake LAN's wlan0 (192.168.1.1); absent: not known.
    std::shared_ptr<std::optional<std::uint32_t>> router;
    DiagnosticsCapture diagnostics;
    QStringList& unhandled = diagnostics.unhandled;
};

} // namespace zel::testing
