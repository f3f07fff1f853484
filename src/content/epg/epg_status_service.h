#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tesk {

enum class EpgStatus { notConfigured, loading, unreachable, noProgrammes, ready };

// The guide status the settings summary and the live screen's empty programme rows
// show. Changed only by the loading chain. UI thread only.
class EpgStatusService : public QObject {
    Q_OBJECT
public:
    static EpgStatusService &instance();
    explicit EpgStatusService(QObject *parent);

    EpgStatus status() const { return m_status; }
    int programmes() const { return m_programmes; }

    // Sets the status and the programme count, then notifies. `detail` and
    // `channels` are accepted for the callers' diagnostics and not kept.
    void update(EpgStatus status, std::optional<QString> detail = std::nullopt, std::optional<int> channels = std::nullopt,
                int programmes = 0);

    // The settings summary, translated.
    QString label() const;
    // The message of a live-screen programme row without programmes, translated.
    QString railMessage() const;

signals:
    void changed();

private:
    EpgStatus m_status = EpgStatus::notConfigured;
    int m_programmes = 0;
};

} // namespace tesk
