// What `wifi-enroll provision` makes of the password line it read: the text to send, or the
// sentence that refuses it. Only bytes that are exactly some text go out, so that the controller
// learns what the user meant and not a repaired copy.
#pragma once

#include "password_reader.h"

#include <QString>

#include <optional>

namespace wifi_enroll_cli {

struct PasswordInput
{
    // Absent when the line is refused; its UTF-8 is then byte for byte the line.
    std::optional<QString> password;
    // Why nothing is sent, for the tool's error line; empty when there is a password. It never
    // quotes the line.
    QString refusal;
};

// Refuses an empty line, a line longer than the reader's bound, a NUL byte and bytes that are
// not UTF-8 (the app's own password field can produce none of these). Its length is left to
// the provisioning request's own check.
PasswordInput passwordFromLine(const native_platform::PasswordLine& line);

} // namespace wifi_enroll_cli
