// Portable: no platform calls.
//
// Text shown to people, in one place. The texts the loader and the tools show hold names that
// come from a distribution file (the application's name, the packed files' names) or from the
// system (a path), so any byte may be in them. Every place that shows one puts it through a
// policy here, which says what becomes of
//   - a character that steers how the text is shown (steering.h): it could rewrite a
//     terminal's line, hide the question, or turn the text around;
//   - a byte that is no part of sound UTF-8 (utf8.h);
//   - a character cut in the middle: PutShown never cuts inside a character itself (it stops
//     before the first one whose shown form does not fit), but a text may come cut already,
//     at a byte count (the loader's texts are short strings), with part of its last character.
//
// Policy          steering character      stray byte                     last character cut short
// Terminal        '?'                     0xA0 and up as it is (a        its bytes as stray bytes
//                                         terminal's own character set);
//                                         0x80 to 0x9F, C1 controls, '?'
// Dialog          '?'                     '?' (the dialog programs       '?' for each byte
//                                         refuse a text that is no UTF-8)
// WindowsBox      '?'                     as it is (the box shows its    left out
//                                         own replacement character)
// WindowsBoxAnsi  the C0 controls and DEL as '?'; every byte from 0x80 up is a character of
//                 the system's code page and stays; no UTF-8 is read
// Json            \uXXXX, or \b \t \n \f \r,  \udcXX: a lone low surrogate,  its bytes as stray
//                 a surrogate pair beyond     which no reader can take for   bytes
//                 U+FFFF                      a character (XX the byte)
//                 ('"' as \" and '\' as \\ in any case)
// Diagnostic      every byte but printable ASCII as \xNN (two small hex digits), '"' and '\'
//                 too; no UTF-8 is read
//
// Terminal is the console's lines, the progress line and demo-setup's lines; Dialog the text a
// dialog program of the desktop gets (dialog_text.h gives it the program's own form);
// WindowsBox the message box and the progress window where the system's code page is UTF-8,
// WindowsBoxAnsi where it is another; Json a string in distpack inspect --json; Diagnostic a
// name in the tools' messages and in distpack inspect's listing.
#pragma once

#include <cstddef>

enum class TTextPolicy { Terminal, Dialog, WindowsBox, WindowsBoxAnsi, Json, Diagnostic };

// Puts the first Left bytes of Text into To, as Policy shows them, stopping before the first
// unit whose shown form would not fit in Room bytes. Returns the bytes put; Taken, when given,
// gets how many bytes of Text they show (all Left when a cut character was left out). No NUL
// is written.
size_t PutShown(TTextPolicy Policy, char* To, size_t Room, const char* Text, size_t Left, size_t* Taken = nullptr);

// The most bytes one byte of a text takes when shown under Policy: a Room of Left times this
// always takes the whole text. Terminal, Dialog and the boxes never grow a text.
size_t ShownGrowth(TTextPolicy Policy);

// Appends the NUL-terminated Text to To, which holds Used bytes and may hold Room bytes in all
// and a NUL behind them, as Policy shows it, cut before the first unit that does not fit; then
// the NUL. Returns the bytes To holds now.
size_t AppendShown(TTextPolicy Policy, char* To, size_t Used, size_t Room, const char* Text);
