/*
 * Maps a section kind to the QML address of its body through one process-wide table, and words the
 * placeholder's key hint.
 */
#include "shell/section_body_panel.h"

namespace tesk {

QHash<int, QUrl> &SectionBodyPanel::registry()
{
    // Built on first use, so a registration made during static initialisation also works.
    static QHash<int, QUrl> bodies;
    return bodies;
}

void SectionBodyPanel::registerBody(ContentType kind, const QUrl &view)
{
    if (view.isEmpty())
        registry().remove(int(kind));
    else
        registry().insert(int(kind), view);
}

QUrl SectionBodyPanel::bodyFor(ContentType kind, TvNavLayer layer)
{
    // Empty here does not mean unregistered: the other layers still get the view.
    if (kind == ContentType::settings && layer == TvNavLayer::menu)
        return {};
    return registry().value(int(kind));
}

QString SectionBodyPanel::hint(TvNavLayer layer, bool openHasListColumn)
{
    switch (layer) {
    case TvNavLayer::menu:
        return QStringLiteral("Vista previa · → entrar");
    case TvNavLayer::list:
        return QStringLiteral("Lista · → panel · ← menú");
    case TvNavLayer::body:
        break;
    }
    return openHasListColumn ? QStringLiteral("Contenido · ← lista") : QStringLiteral("Contenido · ← menú");
}

} // namespace tesk
