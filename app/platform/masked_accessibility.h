// Password fields as screen readers and other accessibility clients see them: masked while they
// hide their text. Qt Quick 6.4 hands such a field's clear text to any client that asks for its
// value or its text, and puts it into the events it sends while the user types.
#pragma once

namespace zel {

// Puts an accessible object of our own in front of Qt Quick's for every text input (TextInput,
// TextField and what derives from them). While the echo mode hides the text (Password,
// PasswordEchoOnEdit, NoEcho), its value and text are one bullet per UTF-16 unit (nothing for
// NoEcho), so that offsets, the cursor and selections still line up, and so is every text it
// sends in an event (what was typed, deleted or set); text the user chose to show (Normal) is
// readable, as in the systems' own password fields. Controls inside the field, such as a
// show/hide button, are its accessible children.
// Once per process, before the first window; a second call changes nothing.
void installMaskedAccessibility();

} // namespace zel
