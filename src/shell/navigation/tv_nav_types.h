#pragma once

#include <QObject>
#include <QString>

namespace tesk {

namespace TvNav {
Q_NAMESPACE

// Which part of the shell has the focus.
enum class Layer { menu, list, body };
Q_ENUM_NS(Layer)

// The parts of the sidebar, top to bottom.
enum class MenuSlot { profile, search, main, refresh, settings };
Q_ENUM_NS(MenuSlot)

} // namespace TvNav

using TvNavLayer = TvNav::Layer;
using TvMenuSlot = TvNav::MenuSlot;

// "menu", "list", "body" (the names timing lines use).
QString tvNavLayerName(TvNavLayer layer);

} // namespace tesk
