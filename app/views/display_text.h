// How outside text (network names, answers, stored addresses) is drawn inside our screens. The
// screens' states keep the exact text; only what is drawn goes through here.
#pragma once

#include <QString>

namespace zel {

// One line as drawn: C0 controls and DEL become their visible control pictures (LF shows as
// U+240A, CR as U+240D, ESC as U+241B), and the line and paragraph separators and NEL show as
// U+2424. Nothing else changes.
QString displayLine(const QString& text);

// displayLine wrapped in a first-strong isolate (U+2068 ... U+2069), for outside text placed
// inside one of our sentences: a right-to-left override in a network name then cannot reverse
// the words that follow it.
QString isolated(const QString& text);

} // namespace zel
