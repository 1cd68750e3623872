// What the rich text reader makes of the control words it does not carry into the document:
// which destinations it skips, and what a rewrite of the document would lose with a skipped
// destination or an ignored control word. The names are those the BLOB editor shows before it
// drops anything ("pictures", "headers and footers", ...).
#pragma once

#include <QByteArray>

namespace dorvel::tools {

// A destination the reader skips whole. dropped names what it holds that the document does
// not; nullptr for bookkeeping whose loss changes nothing a reader shows (the generator, the
// revision-save ids, theme data, ...).
struct TSkippedDestination {
    bool skipped = false;
    const char *dropped = nullptr;
};
TSkippedDestination SkippedDestination(const QByteArray &word);

// What ignoring a control word in the document's text loses: nullptr when nothing (language
// tags, revision-save ids, settings the writer writes anyway), a category ("tables", "page
// layout", "list numbering") or OtherFormatting for any other word.
extern const char *const OtherFormatting;
const char *DroppedWithWord(const QByteArray &word);

} // namespace dorvel::tools
