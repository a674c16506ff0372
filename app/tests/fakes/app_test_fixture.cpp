#include "app_test_fixture.h"

namespace zel::testing {

AppTestFixture::AppTestFixture()
    : preferences(std::make_shared<FakePreferenceStore>()),
      urlOpener(std::make_shared<FakeUrlOpener>()),
      processLauncher(std::make_shared<FakeProcessLauncher>()),
      provisioning(std::make_shared<FakeProvisioning>()),
      networkSource(std::make_shared<FakeNetworkSource>()), clock(std::make_shared<ManualClock>()),
      kernel(std::make_shared<FakeKernel>()),
      savedPasswords(std::make_shared<FakeSavedPasswords>()),
      clipboard(std::make_shared<FakeClipboard>()), window(std::make_shared<WindowActivity>()),
      lan(std::make_shared<pc_network::testing::FakeLan>()),
      router(std::make_shared<std::optional<std::uint32_t>>(0xC0A80101u))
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

AppTestFixture::~AppTestFixture()
{
    services::clear();
    wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(nullptr);
}

void AppTestFixture::setScanAnswer(const QString& json)
{
    scanner = wifi_scan_desktop::FakeWifiScanDesktopPlatform::answering(json);
    wifi_scan_desktop::WifiScanDesktopPlatform::setInstance(scanner);
}

void AppTestFixture::useRealKernel()
{
    requirePrivateNetwork();
    services::setKernelViewLookup(&pc_network::kernelViewTowards);
}

void AppTestFixture::useRealProvisioner()
{
    requirePrivateNetwork();
    services::setProvisioningSessionFactory(&espTouchSession);
    kernel->set(FakeKernel::loopbackAsLan());
}

} // namespace zel::testing
