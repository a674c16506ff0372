// The platform-neutral part of the saved-password lookup: which keys are offered, and reading a
// Windows WLAN profile.
#include "saved_password.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace pc_network {

namespace {

// WPA and WPA2 personal: what the controller can join with a pass phrase (WPA3 and enterprise
// profiles hold no key that it could use).
bool personalWpa(const QString& authentication)
{
    return authentication.compare(QLatin1String("WPAPSK"), Qt::CaseInsensitive) == 0
           || authentication.compare(QLatin1String("WPA2PSK"), Qt::CaseInsensitive) == 0;
}

bool printable(char32_t character)
{
    switch (QChar::category(character)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

bool rawKey(const QString& key)
{
    return key.size() == 64 && std::all_of(key.begin(), key.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
                      || (c >= u'A' && c <= u'F');
           });
}

} // namespace

bool isOfferableKey(const QString& key)
{
    // Bounded before anything else is looked at: a hostile answer can be megabytes long.
    if (key.size() > 64)
        return false;
    if (rawKey(key))
        return true;
    const qsizetype bytes = key.toUtf8().size();
    if (bytes < 8 || bytes > 63)
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t character = key[i].unicode();
        if (key[i].isHighSurrogate() && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(key[i], key[i + 1]);
            ++i;
        }
        // A lone surrogate is no character at all; UTF-8 would make U+FFFD of it.
        if (QChar::isSurrogate(character) || !printable(character))
            return false;
    }
    return true;
}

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
        && isOfferableKey(keyMaterial))
        profile.key = keyMaterial;
    return profile;
}

} // namespace pc_network
