// Every QML view of every library is served at the address viewUrl gives it (its module
// and its file name, whatever the source folder it sits in) and compiles there. A view
// served anywhere else, or one that does not compile, would otherwise show only when a
// screen first opens it.
#include "shell/view_url.h"
#include "support/qt_printing.h"

#include <QDir>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

// Qt's build writes one such function per QML module, named after its URI with underscores for
// dots. Calling them from SetUp() makes the linker bring in each library's registration.
void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Playlists();
void qml_register_types_Tesk_Profiles();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Metadata();
void qml_register_types_Tesk_Screens();
void qml_register_types_Tesk_Settings();
void qml_register_types_Tesk_Weather();

namespace {

struct Module {
    const char16_t *uri;
    const char *folder; // the library's folder under src/
};

// One row per library with views. The URI and the folder can differ, as with Tesk.Player in
// playback, so neither is derived from the other. A new module needs a row here, a declaration
// above and a call in SetUp().
constexpr Module kModules[] = {
        {u"Tesk.Shell", "shell"},       {u"Tesk.Playlists", "playlist_screens"},
        {u"Tesk.Profiles", "profiles"}, {u"Tesk.Player", "playback"},
        {u"Tesk.Metadata", "metadata"}, {u"Tesk.Screens", "screens"},
        {u"Tesk.Settings", "settings"}, {u"Tesk.Weather", "weather"},
};

// The .qml files under `folder`, by their path from it, sorted.
QStringList qmlFilesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, and the tests compare whole lists.
    files.sort();
    return files;
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    // Dropping the folders can upset the order: "a/Z.qml", "b/C.qml" becomes "Z.qml", "C.qml".
    // Equal names from two folders both stay in the list.
    names.sort();
    return names;
}

QString sourceFolder(const Module &module)
{
    return QStringLiteral(TESK_SOURCE_DIR "/") + QString::fromLatin1(module.folder);
}

// The module's folder in the resources, where viewUrl points.
QString servedFolder(const Module &module)
{
    // "Tesk.Shell" becomes ":/qt/qml/Tesk/Shell".
    return QStringLiteral(":/qt/qml/") + QString::fromUtf16(module.uri).replace(u'.', u'/');
}

struct ModuleViews : ::testing::Test {
    void SetUp() override
    {
        qml_register_types_Tesk_Shell();
        qml_register_types_Tesk_Playlists();
        qml_register_types_Tesk_Profiles();
        qml_register_types_Tesk_Player();
        qml_register_types_Tesk_Metadata();
        qml_register_types_Tesk_Screens();
        qml_register_types_Tesk_Settings();
        qml_register_types_Tesk_Weather();
        // Lets a view under test import the other Tesk modules from the resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    QQmlEngine engine;
};

} // namespace

TEST_F(ModuleViews, TheTableNamesEveryLibraryWithViewsAndEveryServedModule)
{
    QStringList folders, modules;
    for (const Module &module : kModules) {
        folders.append(QString::fromLatin1(module.folder));
        // Drops the leading "Tesk", as the folders listed under :/qt/qml/Tesk lack it.
        modules.append(QString::fromUtf16(module.uri).section(u'.', 1));
    }
    folders.sort();
    modules.sort();
    QStringList foldersWithViews;
    for (const QString &folder : QDir(QStringLiteral(TESK_SOURCE_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder counts when it holds a .qml file at any depth.
        if (!qmlFilesUnder(QStringLiteral(TESK_SOURCE_DIR "/") + folder).isEmpty())
            foldersWithViews.append(folder);
    }
    foldersWithViews.sort();
    EXPECT_EQ(foldersWithViews, folders);
    QStringList served = QDir(QStringLiteral(":/qt/qml/Tesk")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    served.sort();
    EXPECT_EQ(served, modules);
}

TEST_F(ModuleViews, EveryViewIsServedFlatUnderItsModuleByItsFileName)
{
    for (const Module &module : kModules) {
        SCOPED_TRACE(module.folder);
        const QStringList sources = qmlFilesUnder(sourceFolder(module));
        // A wrong folder name would otherwise give an empty list, which could match an equally
        // empty served folder.
        ASSERT_FALSE(sources.isEmpty());
        // The served side keeps its relative paths, so a view served from a subfolder shows as
        // "sub/Name.qml" and fails. Two sources with one file name fail too, as only one can be
        // served there.
        EXPECT_EQ(qmlFilesUnder(servedFolder(module)), fileNames(sources));
    }
}

TEST_F(ModuleViews, EveryViewCompilesAtTheAddressViewUrlGivesIt)
{
    for (const Module &module : kModules) {
        for (const QString &file : fileNames(qmlFilesUnder(sourceFolder(module)))) {
            const QUrl address = tesk::viewUrl(module.uri, QFileInfo(file).completeBaseName());
            SCOPED_TRACE(address.toString().toStdString());
            QQmlComponent component(&engine, address);
            // The view is compiled but no object is created, so errors that arise only while it
            // runs are not covered.
            EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        }
    }
}
