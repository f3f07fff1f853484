#pragma once

#include "content/models/content_library.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// Where readers get the active library from.
class ContentRepository {
public:
    virtual ~ContentRepository() = default;
    virtual QCoro::Task<ContentLibrary> loadLibrary() = 0;
};

// Always the library with five empty lists.
class EmptyContentRepository final : public ContentRepository {
public:
    QCoro::Task<ContentLibrary> loadLibrary() override { co_return ContentLibrary(); }
};

// The active library when there is one, else the empty library. The library is
// shared with the loader that built it (its lists are implicitly shared), not copied.
class PlaylistAwareRepository final : public ContentRepository {
public:
    QCoro::Task<ContentLibrary> loadLibrary() override;

    const std::optional<ContentLibrary> &activeLibrary() const { return m_active; }
    void setActiveLibrary(std::optional<ContentLibrary> library) { m_active = std::move(library); }

private:
    EmptyContentRepository m_fallback;
    std::optional<ContentLibrary> m_active;
};

// The memoising loader readers use. A load that was running when the memo was
// dropped still hands its library to its own caller but does not memoise it.
class ContentService {
public:
    explicit ContentService(ContentRepository &repository) : m_repository(repository) {}

    QCoro::Task<ContentLibrary> load();
    void clearCache();
    quint64 generation() const { return m_generation; }

private:
    ContentRepository &m_repository;
    std::optional<ContentLibrary> m_memo;
    quint64 m_generation = 0;
};

} // namespace tesk
