// The provision command's checks of the password line, before it becomes a request.
#include "password_input.h"

#include <QByteArray>
#include <QStringDecoder>

namespace wifi_enroll_cli {

PasswordInput passwordFromLine(const native_platform::PasswordLine& line)
{
    if (line.tooLong) {
        return {std::nullopt,
                QStringLiteral("the password line is longer than %1 bytes (a WiFi password has "
                               "at most 64); nothing was sent")
                    .arg(native_platform::passwordLineLimit)};
    }
    if (line.bytes.empty()) {
        return {std::nullopt, QStringLiteral("no password was given: standard input ended, or "
                                             "its first line is empty; nothing was sent")};
    }
    const QByteArray bytes =
        QByteArray::fromRawData(line.bytes.data(), static_cast<qsizetype>(line.bytes.size()));
    if (bytes.contains('\0')) {
        return {std::nullopt, QStringLiteral("the password holds a NUL byte, which no WiFi "
                                             "password can hold; nothing was sent")};
    }
    // Stateless, and a leading byte order mark kept as a character: QString::fromUtf8 would
    // drop one, and replace every invalid sequence with U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.toUtf8() != bytes) {
        text.fill(u'\0');
        return {std::nullopt, QStringLiteral("the password is not valid UTF-8 (a terminal or a "
                                             "file in another encoding?); nothing was sent")};
    }
    return {std::move(text), {}};
}

} // namespace wifi_enroll_cli
