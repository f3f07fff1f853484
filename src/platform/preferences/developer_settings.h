#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// The developer options. Nothing in the product acts on them yet and nothing writes
// them; the values are read from the preference store whenever they are asked for,
// so the provider keeps no state of its own.
class DeveloperSettings : public QObject {
    Q_OBJECT
public:
    static DeveloperSettings &instance();

    // Reads the developer keys once and notifies the listeners once.
    QCoro::Task<> init();

    bool performanceOverlay() const;
    bool imageInspector() const;
    QString heroSynopsisLanguage() const;

signals:
    void changed();
};

} // namespace tesk
