// Portable: no platform calls.
//
// The form a dialog program of the desktop needs its text in, so that it shows what the
// Dialog policy (shown_text.h) made of the text, and only that, as plain text that fits the
// screen. The text comes here shown already: sound UTF-8 without a steering character.
//
// Form          what is added
// ZenityText    after the 32nd character of a run without a blank, a zero-width space before
//               each further one: GTK wraps a line only between words, so a word longer than
//               the screen is wide would make the dialog wider than the screen, its buttons
//               out of reach. (The text goes with --no-markup, which shows it as it stands.)
// ZenityMarkup  the same breaks, and '&', '<', '>', '"', '\'' as markup's entities and '\' as
//               "\\": zenity's progress dialog reads its text as markup and undoes backslash
//               escapes in it.
// KdialogText   a word joiner (U+2060) behind each '<', '&' and '\'. kdialog has no option for
//               plain text: Qt takes a text for rich text when what looks like a tag or "&lt;"
//               comes before its first line break, and kdialog makes "\n" a line break. The
//               joiner, which shows nothing and joins the characters beside it as they were,
//               keeps "<b>" from being a tag, "&lt;" from being an entity and "\n" from being a
//               line break. (kdialog fits a long text to the screen itself, by leaving out its
//               middle.)
//
// The zero-width space and the word joiner are steering characters, which no text from
// elsewhere brings here: the Dialog policy showed every one of those as '?'.
#pragma once

#include <cstddef>

enum class TDialogTextForm { ZenityText, ZenityMarkup, KdialogText };

// The characters of a run without a blank that stay together before the first break.
constexpr size_t DialogRunUnbroken = 32;

// Puts the first Left bytes of Text, in Form, into To, stopping before the first character
// whose form would not fit in Room bytes; returns the bytes put. No NUL is written.
size_t PutDialogText(TDialogTextForm Form, char* To, size_t Room, const char* Text, size_t Left);

// The most bytes one byte of a text takes in any form: a '"' as "&quot;" behind a break.
constexpr size_t DialogTextGrowth = 9;
