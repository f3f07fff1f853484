#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk {

// The tiers of control buttons of the full-screen players: none shown, the
// transport buttons, or the further options.
enum class CtrlTier { hidden, primary, secondary };

// One button of a player's control row: what the owner does on OK (`id`), its
// picture, the name shown beneath it while focused, and whether it is the row's
// emphasised (larger) button.
struct PlayerAction {
    QString id;
    QString icon;
    QString label;
    bool primary = false;

    QVariantMap toVariant() const
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("icon"), icon},
                {QStringLiteral("label"), label},
                {QStringLiteral("primary"), primary}};
    }
    static QVariantList toVariantList(const QList<PlayerAction> &actions)
    {
        QVariantList out;
        for (const PlayerAction &action : actions)
            out.append(action.toVariant());
        return out;
    }
};

inline QString tierName(CtrlTier tier)
{
    switch (tier) {
    case CtrlTier::primary:
        return QStringLiteral("primary");
    case CtrlTier::secondary:
        return QStringLiteral("secondary");
    case CtrlTier::hidden:
        break;
    }
    return QStringLiteral("hidden");
}

} // namespace tesk
