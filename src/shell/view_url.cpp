#include "shell/view_url.h"

namespace tesk {

QUrl viewUrl(QStringView module, QStringView name)
{
    // qt_add_qml_module's resource prefix (/qt/qml), then the module's import name as a path.
    QString address = QStringLiteral("qrc:/qt/qml/");
    address += module.toString().replace(u'.', u'/');
    address += u'/';
    address += name;
    address += u".qml";
    return QUrl(address);
}

} // namespace tesk
