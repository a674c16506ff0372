// Password fields as screen readers and other accessibility clients see them: masked. Qt Quick
// 6.4 hands such a field's clear text to any client that asks for its value or its text.
#pragma once

namespace zel {

// Puts an accessible object of our own in front of Qt Quick's for every text input (TextInput,
// TextField and what derives from them). While the echo mode hides the text (Password,
// PasswordEchoOnEdit, NoEcho), or the field is marked Accessible.passwordEdit (a password shown
// in the clear at the user's request), its value and text are one bullet per UTF-16 unit (nothing
// for NoEcho), so that offsets, the cursor and selections still line up; otherwise the text itself.
// Once per process, before the first window; a second call changes nothing.
void installMaskedAccessibility();

} // namespace zel
