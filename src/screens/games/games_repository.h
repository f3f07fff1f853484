#pragma once

#include <QList>
#include <QString>

namespace tesk::games {

// One game of the built-in catalogue. A type of the games screen, apart from the
// content model's GameItem: nothing of it comes from a playlist.
struct GameItem {
    QString id;
    QString title;
    QString description;
    QString imageUrl;   // empty in every row: cards show a game-pad symbol
    QString address;    // the game's web page; never opened
    QString categoryKey;
    QString credit;
};

// One category of the catalogue with its games.
struct GameCategory {
    QString title;
    QString description;
    QString icon; // an icon name of the icon font
    quint32 accent = 0xFF000000;
    QList<GameItem> games;
};

// The fixed catalogue of web games, built into the program.
class GamesRepository {
public:
    // A new list of the five categories, in display order.
    static QList<GameCategory> getCategories();
};

} // namespace tesk::games
