// Conversion of one element of the scanner's answer into a WifiInfo.
#include "wifi_info.h"

#include <limits>

#include <QJsonValue>

#include "scan_exceptions.h"

namespace wifi_scan_desktop {

namespace {

// Turns one JSON object into a WifiInfo by reading each key through one of three readers, for
// text, flags and integers. A missing key and a JSON null count as the same absence. Text and
// integer keys throw TypeError for any other value that is not a string, with kindOf wording the
// message, while flags fall back to false. Integers arrive as strings and go through parseInteger,
// which rejects malformed or overflowing text by returning nothing.
QString kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// QJsonObject::value gives Undefined for a missing key, so this covers both a missing key and an
// explicit null.
bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

TypeError notAString(const QString& key, const QJsonValue& value)
{
    return TypeError(QStringLiteral("\"%1\" holds %2, expected a string").arg(key, kindOf(value)));
}

// An empty string is a present value: "SSID":"" gives an empty text, not an absent one.
std::optional<QString> toText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        throw notAString(key, value);
    return value.toString();
}

// Never throws: only the exact string "Yes" is true, so "yes", a JSON true and a missing key all
// read as false.
bool toFlag(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    return value.isString() && value.toString() == QLatin1String("Yes");
}

// A JSON number such as -54 throws, the string "-54" gives -54, and a string such as "abc" gives
// nothing without an error.
std::optional<std::int64_t> toInteger(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt; // absent reads as the empty string, which is no integer
    if (!value.isString())
        throw notAString(key, value);
    return parseInteger(value.toString());
}

// Gives -1 for a character that is no digit in this base. Only ASCII digits and letters count, so
// digits of other scripts are rejected.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit;
}

} // namespace

WifiInfo WifiInfo::fromJson(const QJsonObject& json)
{
    // A braced list is evaluated in order, so the keys are read in declaration order and the
    // first bad one is the one reported.
    return WifiInfo{
        .authAlgorithm = toText(json, QStringLiteral("AuthAlgorithm")),
        .bssNetworkType = toText(json, QStringLiteral("BSSNetworkType")),
        .connectable = toFlag(json, QStringLiteral("Connectable")),
        .defaultCipherAlgorithm = toText(json, QStringLiteral("DefaultCipherAlgorithm")),
        .flags = toText(json, QStringLiteral("Flags")),
        .numberOfBssid = toInteger(json, QStringLiteral("NumberOfBSSID")),
        .numberOfPhyTypesSupported = toInteger(json, QStringLiteral("NumberOfPHYTypesSupported")),
        .profileName = toText(json, QStringLiteral("ProfileName")),
        .rssi = toInteger(json, QStringLiteral("RSSI")),
        .ssid = toText(json, QStringLiteral("SSID")),
        .securityEnabled = toFlag(json, QStringLiteral("SecurityEnabled")),
        .signalQuality = toInteger(json, QStringLiteral("SignalQuality")),
    };
}

// Collects the digits as an unsigned magnitude and applies the sign last, since the most negative
// value has no positive counterpart in the signed type.
std::optional<std::int64_t> parseInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && (trimmed[pos] == u'-' || trimmed[pos] == u'+')) {
        negative = trimmed[pos] == u'-';
        ++pos;
    }
    int base = 10;
    // The prefix is looked for after the sign, so "-0x10" gives -16.
    if (trimmed.size() - pos >= 2 && trimmed[pos] == u'0'
        && (trimmed[pos + 1] == u'x' || trimmed[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    // No digits left: empty text, a lone sign or a bare "0x".
    if (pos == trimmed.size())
        return std::nullopt;

    // The magnitude of the most negative value is one more than the largest positive one.
    const std::uint64_t limit = negative
                                    ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                    : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; pos < trimmed.size(); ++pos) {
        const int digit = digitValue(trimmed[pos], base);
        if (digit < 0)
            return std::nullopt;
        // Tests before multiplying, so the magnitude cannot wrap. For a positive decimal at
        // 922337203685477580, a next digit 7 still fits, while 8 lowers the quotient to
        // 922337203685477579 and is rejected.
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    // Negating the full limit as a signed value would not fit, so that one case returns the
    // minimum directly.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

} // namespace wifi_scan_desktop
