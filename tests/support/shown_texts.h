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

// The texts of `shown` that are interface texts of another language: a text the
// translation tables (rows, pinned labels, section titles) hold for some language but
// for no row in `language`. `asWritten` lists the Spanish texts that stay as written
// whatever the language; they are never reported.
QStringList textsOfAnotherLanguage(const QStringList &shown, const QString &language,
                                   const QSet<QString> &asWritten = {});

} // namespace tesk::testing
