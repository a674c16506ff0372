// The platform-neutral part of the saved-password lookup: reading a Windows WLAN profile.
#include "saved_password.h"

#include <QXmlStreamReader>

namespace pc_network {

namespace {

// WPA and WPA2 personal: what the controller can join with a pass phrase (WPA3 and enterprise
// profiles hold no key that it could use).
bool personalWpa(const QString& authentication)
{
    return authentication.compare(QLatin1String("WPAPSK"), Qt::CaseInsensitive) == 0
           || authentication.compare(QLatin1String("WPA2PSK"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<WlanProfileKey> readWlanProfile(const QString& xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("WLANProfile"))
        return std::nullopt;

    WlanProfileKey profile;
    QString authentication;
    QString keyType;
    QString isProtected;
    QString keyMaterial;
    bool keyMaterialSeen = false;
    // The SSID being read: its hex form wins over its name.
    QByteArray ssidHex;
    QString ssidName;
    bool inSsid = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("SSID")
            && inSsid) {
            inSsid = false;
            profile.ssids << (!ssidHex.isEmpty() ? QByteArray::fromHex(ssidHex)
                                                 : ssidName.toUtf8());
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("SSID")) {
            inSsid = true;
            ssidHex.clear();
            ssidName.clear();
        } else if (inSsid && name == QLatin1String("hex")) {
            ssidHex = reader.readElementText().trimmed().toLatin1();
        } else if (inSsid && name == QLatin1String("name")) {
            ssidName = reader.readElementText();
        } else if (name == QLatin1String("authentication")) {
            authentication = reader.readElementText().trimmed();
        } else if (name == QLatin1String("keyType")) {
            keyType = reader.readElementText().trimmed();
        } else if (name == QLatin1String("protected")) {
            isProtected = reader.readElementText().trimmed();
        } else if (name == QLatin1String("keyMaterial")) {
            keyMaterial = reader.readElementText();
            keyMaterialSeen = true;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    // A protected key is the system's encrypted blob: it is never decrypted here.
    const bool clear = isProtected.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    const bool passPhrase =
        keyType.compare(QLatin1String("passPhrase"), Qt::CaseInsensitive) == 0
        || keyType.compare(QLatin1String("networkKey"), Qt::CaseInsensitive) == 0;
    if (personalWpa(authentication) && passPhrase && clear && keyMaterialSeen
        && !keyMaterial.isEmpty())
        profile.key = keyMaterial;
    return profile;
}

} // namespace pc_network
