#pragma once

#include "content/sources/content_source_adapter.h"

#include <QHash>

#include <memory>

namespace tesk {

// The map from source kind to adapter, fixed when it is built (once, at start).
class ContentSourceRegistry {
public:
    using Adapters = QHash<ContentSourceType, std::shared_ptr<ContentSourceAdapter>>;

    explicit ContentSourceRegistry(Adapters adapters) : m_adapters(std::move(adapters)) {}

    // The adapter of `type`, or nullptr.
    ContentSourceAdapter *adapterFor(ContentSourceType type) const
    {
        const auto found = m_adapters.constFind(type);
        return found == m_adapters.constEnd() ? nullptr : found->get();
    }

    // The result of a load whose kind has no adapter: "<display name> is not yet supported".
    static ContentSourceLoadResult unsupportedResult(ContentSourceType type)
    {
        ContentSourceLoadResult result;
        result.state = ContentSourceLoadState::unsupported;
        result.message = contentSourceTypeDisplayName(type) + QStringLiteral(" is not yet supported");
        return result;
    }

private:
    Adapters m_adapters;
};

} // namespace tesk
