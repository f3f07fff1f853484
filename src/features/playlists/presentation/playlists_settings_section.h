#pragma once

#include "core/ui/key_controller.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tesk {

// The "My lists" body of the settings section: two cards, "Añadir lista" (opens the
// playlist manager with its add form) and "Listas IPTV y fuentes" (opens it as it is).
// Up and Down move between the cards, OK opens, Left and Back go back to the menu.
class PlaylistsSettingsSection : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int focus READ focusIndex NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    // Opens the manager (`true`: with its add form); the process-wide opener by default.
    using Open = std::function<void(bool openAddOnStart)>;
    explicit PlaylistsSettingsSection(Open open = {}, QObject *parent = nullptr);

    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void tapCard(int index);
    // Texts follow the interface language.
    Q_INVOKABLE void languageChanged() { emit changed(); }

    int focusIndex() const { return m_focus; }
    QString title() const;
    QString subtitle() const;
    QVariantList cards() const;

signals:
    void changed();
    // Left or Back: the focus goes back to the menu.
    void exitToMenu();

private:
    void activate(int index);

    Open m_open;
    int m_focus = 0;
};

} // namespace tesk
