#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <QList>

class QQuickItem;

namespace tesk::testing {

// The Text items of the visual tree under `root` (a repeater's items are no QObject
// children), hidden branches left out, in the tree's order.
QList<QQuickItem *> visibleTextItems(QQuickItem *root);

// The texts a person sees under `root`: the `text` of every visible, not fully
// transparent item that has one (Text, TextInput, buttons…), empty ones left out.
QStringList shownTexts(QQuickItem *root);
// The same without the icons: the names an icon font draws as glyphs ("play_arrow").
QStringList shownWords(QQuickItem *root);

// The texts of `shown` that are interface texts of another language: a text the
// translation tables (rows, pinned labels, section titles) hold for some language but
// for no row in `language`. `asWritten` lists the Spanish texts that stay as written
// whatever the language; they are never reported.
QStringList textsOfAnotherLanguage(const QStringList &shown, const QString &language,
                                   const QSet<QString> &asWritten = {});

// The texts of `shown` that hold a word of another language, or of none: a text with
// the outside texts (titles, group names, names the product keeps as written) taken
// out, and then every interface text that `language` has (table rows, with their
// placeholders standing for anything, section titles, weekdays), must keep no word
// of letters. Pieces are taken out only where they stand as whole words, the longest
// first; a word holding a digit ("S1E1", "2h") counts as a number, a single letter as
// a key cap or an initial.
QStringList textsOutsideLanguage(const QStringList &shown, const QString &language, const QStringList &outside);

} // namespace tesk::testing
