// Text from outside (network names, answers, error texts) on its way into a console line. A
// name can hold terminal escape sequences, line breaks or bidirectional overrides; escaped, it
// stays one visible, harmless line.
#pragma once

#include <QString>

namespace wifi_enroll {

// C0 controls, DEL and C1 controls become \xNN; U+2028, U+2029 and the bidirectional
// embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) become \u{NNNN}; a
// backslash becomes \\. Everything else, non-ASCII text included, is kept as it is.
QString escapeForConsole(const QString& text);

} // namespace wifi_enroll
