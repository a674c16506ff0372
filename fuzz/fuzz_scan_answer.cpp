// The scanner's answer is text from native code that we do not control: its conversion may
// refuse it with a scan error, but nothing else. Input: the answer text as UTF-8.
#include "fuzz_check.h"
#include "wifi_scan_desktop.h"

#include <QString>

#include <cstdint>

using namespace wifi_scan_desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString answer =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QList<WifiInfo> networks = WifiScanDesktop::networksFromJson(answer);
        // Every record needs an object of its own in the text, "{}" at the least.
        zel_fuzz::require(networks.size() <= answer.size() / 2, "more records than objects");
    } catch (const ScanException&) {}
    return 0;
}
