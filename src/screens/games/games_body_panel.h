#pragma once

#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"
#include "screens/games/games_repository.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class SnackBarHost;

// What the games screen works with; a null host is the root's.
struct GamesBodyServices {
    SnackBarHost *snackBars = nullptr;
};

// The body of a section of kind games: the built-in catalogue as a grid of
// categories and, inside one, a grid of its games under a hero that describes the
// focused category or game. Choosing a game only shows "Abriendo <title>…" for 2 s;
// no address is ever opened.
class GamesBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    // Each category: title, description, icon, accent (colour), count, countText.
    Q_PROPERTY(QVariantList categories READ categoryList CONSTANT)
    // The games of the focused category: title, description, credit.
    Q_PROPERTY(QVariantList games READ gameList NOTIFY changed)
    Q_PROPERTY(bool gameLevel READ gameLevel NOTIFY changed)
    Q_PROPERTY(int focusedCategory READ focusedCategory NOTIFY changed)
    Q_PROPERTY(int focusedGame READ focusedGame NOTIFY changed)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
public:
    using Services = GamesBodyServices;

    static constexpr int kCategoryColumns = 4;
    static constexpr int kGameColumns = 7;
    static constexpr int kSnackMs = 2'000;

    explicit GamesBodyPanel(QObject *parent = nullptr);
    explicit GamesBodyPanel(Services services, QObject *parent = nullptr);

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);

    bool handleKey(const KeyInput &input) override;
    // A tap on a category card opens it; on a game card focuses and launches it.
    Q_INVOKABLE void enterCategory(int index);
    Q_INVOKABLE void tapGame(int index);

    // Scroll offsets of the two grids for the focused card, clamped to the extent.
    Q_INVOKABLE double categoryScrollTarget(double maxExtent) const;
    Q_INVOKABLE double gameScrollTarget(double maxExtent) const;

    const QList<games::GameCategory> &categories() const { return m_categories; }
    QVariantList categoryList() const;
    QVariantList gameList() const;
    bool gameLevel() const { return m_gameLevel; }
    int focusedCategory() const { return m_category; }
    int focusedGame() const { return m_game; }
    bool bodyFocused() const;

signals:
    void changed();
    void navChanged();
    // The view takes the keyboard focus (the body layer got it).
    void focusRequested();
    // The view animates the grid of the shown level to its target.
    void scrollRequested();
    // The game grid jumps to its top (a category was opened by key).
    void gameGridReset();

private:
    const QList<games::GameItem> &activeGames() const;
    bool categoryKeys(const KeyInput &input);
    bool gameKeys(const KeyInput &input);
    void launchGame(const games::GameItem &game);
    void onNavChanged();

    Services m_services;
    QPointer<TvNavController> m_nav;
    const QList<games::GameCategory> m_categories;
    bool m_gameLevel = false;
    int m_category = 0;
    int m_game = 0;
};

} // namespace tesk
