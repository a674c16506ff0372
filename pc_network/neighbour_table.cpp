// Text forms of hardware addresses, shared by the finder, the tool and the app.
#include "neighbour_table.h"

namespace pc_network {

namespace {

// Gives -1 for anything that is not a hex digit, so the caller must test the sign before using the
// value.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<MacAddress> parseMacAddress(QStringView text)
{
    // Either twelve bare digits, or six pairs with one separator used throughout.
    const bool bare = text.size() == 12;
    if (!bare && text.size() != 17)
        return std::nullopt;
    const QChar separator = bare ? QChar() : text[2];
    if (!bare && separator != u':' && separator != u'-')
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        // Pair i starts at 2i when bare and at 3i with separators, so the last pair ends at index
        // 11 or 16, the final character of either length.
        const qsizetype at = bare ? i * 2 : i * 3;
        if (!bare && i > 0 && text[at - 1] != separator)
            return std::nullopt;
        const int high = hexValue(text[at]);
        const int low = hexValue(text[at + 1]);
        // Tested before the two are combined: a -1 would otherwise vanish into a plausible byte.
        if (high < 0 || low < 0)
            return std::nullopt;
        mac[std::size_t(i)] = std::uint8_t(high * 16 + low);
    }
    return mac;
}

QString macAddressText(const MacAddress& mac)
{
    QString text;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0)
            text += u':';
        // Padded to two digits, so that 0x0a gives "0a" and the text parses back.
        text += QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0'));
    }
    return text;
}

// Every other state passes, stale and unknown included.
bool holdsHardwareAddress(const NeighbourEntry& entry)
{
    return entry.state != NeighbourState::incomplete && entry.state != NeighbourState::failed;
}

} // namespace pc_network
