// The ways a password could be spelled out in a log line or a file: as text, as hex, as base64,
// and as the decimal byte lists that the log uses for SSIDs. Shared by the secrecy tests.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

namespace wifi_enroll::testing {

inline QList<QByteArray> passwordSpellings(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArrayList signedBytes;
    QByteArrayList unsignedBytes;
    for (const char byte : utf8) {
        signedBytes << QByteArray::number(static_cast<signed char>(byte));
        unsignedBytes << QByteArray::number(static_cast<unsigned char>(byte));
    }
    return {utf8,
            utf8.toHex(),
            utf8.toHex().toUpper(),
            utf8.toHex(':'),
            utf8.toBase64(),
            signedBytes.join(", "),
            unsignedBytes.join(", ")};
}

} // namespace wifi_enroll::testing
