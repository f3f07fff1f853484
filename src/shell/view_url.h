#pragma once

#include <QStringView>
#include <QUrl>

namespace tesk {

// The address of the QML view `name` (a file name without ".qml") of the QML module
// `module` (its import name, e.g. u"Tesk.Shell"). Every library serves its views flat
// under its module's folder, whatever the source folder a view sits in
// (tesk_library_qml), so a module and a name are all a view needs; C++ names views only
// through this, so that no address is spelled twice.
QUrl viewUrl(QStringView module, QStringView name);

} // namespace tesk
