/*
 * Checks the text report made from a DiagnosticsSnapshot and how it reaches the disk. buildReport
 * turns a snapshot into bytes, writeReport stores the report in a given folder, and exportReport
 * goes from the program's own index to the external storage folder and a snack bar message. The
 * snapshots are built by hand, and a stored golden file holds the expected text for fixture(). Two
 * tests make the folder refuse files or fill the disk, to see that an earlier report survives a
 * failed write.
 */
#include "settings/section/settings_diagnostics.h"

#include "platform/storage/safe_file.h"
#include "platform/storage/well_known_folders.h"
#include "shell/ui/snack_bar_host.h"
#include "support/full_disk_write.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace tesk;

namespace {

// The characters + & # = and the space have a meaning of their own in an address, and ñ takes two
// bytes in UTF-8, so encoded spellings differ from the raw text. entry() puts it into each stream
// address.
const QString kPanelPassword = QStringLiteral("pw+&#= ñ-3f1c9a7e-5b2d-4e8f-9a61-0c7d2e4b8f15");
const QString kGuideAddress = QStringLiteral("http://u:pw@127.0.0.1:8080/xmltv.php?username=u&password=pw");

M3UEntry entry(const QString &name, const QString &group, ContentSection section, int stream)
{
    M3UEntry e;
    e.name = name;
    e.group = group;
    e.section = section;
    const char *kind = section == ContentSection::movies ? "movie" : "live";
    // The two-string arg() fills %1 and %2 in one pass, so nothing inside the password can be
    // taken for a place marker; the number then fills %3. Stream 1001 in the films section ends in
    // /1001.ts under /movie/, and other sections go under /live/.
    e.url = QStringLiteral("http://panel.example:8080/%1/u/%2/%3.ts")
                    .arg(QString::fromLatin1(kind), kPanelPassword)
                    .arg(stream);
    return e;
}

// An Xtream Codes list: films of four groups (interleaved), three live channels, a
// guide of six channels and the panel's guide address.
DiagnosticsSnapshot fixture()
{
    DiagnosticsSnapshot snapshot;
    // Incremented before each use, so the films get 1001 to 1017 in list order and the three
    // channels 1018 to 1020.
    int stream = 1000;
    for (int i = 1; i <= 12; ++i) {
        // Twelve films of one group, with films of two other groups slipped in after the third and
        // the fifth. Neighbours therefore do not always share a group; the group sizes end up as
        // 12, 2, 2 and 1.
        snapshot.movies << entry(QStringLiteral("Película %1").arg(i, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("Estrenos 2025"), ContentSection::movies, ++stream);
        if (i == 3)
            snapshot.movies << entry(QStringLiteral("Casablanca"), QStringLiteral("Clásicos"), ContentSection::movies, ++stream);
        if (i == 5)
            snapshot.movies << entry(QStringLiteral("Rápido"), QStringLiteral("acción 2024"), ContentSection::movies, ++stream);
    }
    snapshot.movies << entry(QStringLiteral("Lento"), QStringLiteral("acción 2024"), ContentSection::movies, ++stream);
    snapshot.movies << entry(QStringLiteral("Futuro"), QStringLiteral("Zeta 2026"), ContentSection::movies, ++stream);
    snapshot.movies << entry(QStringLiteral("Metropolis"), QStringLiteral("Clásicos"), ContentSection::movies, ++stream);
    for (const char *name : {"Canal Uno", "Canal Dos", "Canal Tres"})
        snapshot.live << entry(QString::fromUtf8(name), QStringLiteral("Noticias"), ContentSection::live, ++stream);
    EpgProgramMap programs;
    const QStringList channels{"uno.es", "dos.es", "tres.es", "cuatro.es", "cinco.es", "seis.es"};
    for (int c = 0; c < channels.size(); ++c) {
        EpgProgramList list;
        // The channels get 1, 2, 3, 1, 2 and 3 programmes, twelve in all, so a count of programmes
        // cannot pass for the count of six channels. 3'600'000 ms is one hour, and each programme
        // starts where the one before it ends.
        for (int p = 0; p < (c % 3) + 1; ++p)
            list << EpgProgram{channels[c], QStringLiteral("Programa %1").arg(p), std::nullopt,
                               1'700'000'000'000 + p * 3'600'000, 1'700'000'000'000 + (p + 1) * 3'600'000, std::nullopt,
                               std::nullopt};
        programs.insert(channels[c], list);
    }
    snapshot.guide = EpgLibrary(EpgChannelMap(), programs);
    snapshot.liveGuideLoaded = false;
    snapshot.guideSource = EpgSource{QStringLiteral("p1"), kGuideAddress, EpgFormat::xmltv, true};
    return snapshot;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes `dir` refuse new files, also to a privileged user; false when it cannot.
bool makeUnwritable(const QString &dir, bool unwritable)
{
    // Without the owner's write bit an ordinary user cannot create files in the folder. A
    // privileged user is not held back by these bits, so for effective user 0 the immutable flag
    // is set as well.
    QFile::setPermissions(dir, unwritable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                          : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (geteuid() == 0) {
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The flags are read before one bit is changed, so the folder's other flags are kept. When
        // the read fails, the && below skips the write, and the function ends in false.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = unwritable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        if (!done)
            return false;
    }
    // Tests the effect by creating a file, whatever the calls above reported: true means that
    // creation fails or works as asked. A probe that was created is removed again.
    QFile probe(QDir(dir).filePath(QStringLiteral("probe")));
    const bool refused = !probe.open(QIODevice::WriteOnly);
    if (!refused)
        probe.remove();
    return refused == unwritable;
}

} // namespace

TEST(SettingsDiagnostics, TheReportEqualsTheHandWrittenOneAndHoldsNoSecret)
{
    QTemporaryDir folder;
    const SettingsDiagnostics::Outcome outcome =
            tesk::testing::waitFor(SettingsDiagnostics::writeReport(fixture(), folder.path()));
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(outcome.path, folder.path() + QStringLiteral("/tesk_diagnostics.txt"));
    const QByteArray written = readFile(outcome.path);
    const QByteArray golden = readFile(QStringLiteral(TESK_TEST_FIXTURES "/settings/diagnostics_golden.txt"));
    // readFile gives empty bytes for a file it cannot open, so a missing golden file is reported
    // here and not as a puzzling difference below.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(golden));
    // The text comparison above gives a readable difference. The hashes settle the exact bytes,
    // because fromUtf8 turns invalid bytes into replacement characters and two different files
    // could decode alike.
    EXPECT_EQ(QCryptographicHash::hash(written, QCryptographicHash::Sha1).toHex(),
              QCryptographicHash::hash(golden, QCryptographicHash::Sha1).toHex());
    // Neither the panel password in any encoding nor the guide's full address.
    for (const QString &secret : {kPanelPassword, kGuideAddress, QStringLiteral("password=pw")}) {
        for (const QString &form : tesk::testing::LogCapture::encodedForms(secret))
            EXPECT_FALSE(written.contains(form.toUtf8())) << qPrintable(form);
    }
}

TEST(SettingsDiagnostics, WithNothingLoadedOnlyTheTitlesAndNoneRemain)
{
    // The whole text is compared, so any change to the build line or to a title has to be repeated
    // here. No group row follows the last title.
    const QByteArray report = SettingsDiagnostics::buildReport(DiagnosticsSnapshot{});
    EXPECT_EQ(QString::fromUtf8(report), QStringLiteral("--- TESK DIAGNOSTICS ---\n"
                                                        "Build: v1.9.223\n"
                                                        "Total Movies: 0\n"
                                                        "Total Live: 0\n"
                                                        "--- EPG ---\n"
                                                        "EpgCache channels: 0\n"
                                                        "LiveEpgProvider loaded: false\n"
                                                        "Resolved EPG URL: (none)\n"
                                                        "Account EPG format: (none)\n"
                                                        "--- M3U GROUPS (recent years) ---\n"));
    DiagnosticsSnapshot unreadable;
    unreadable.liveGuideLoaded = true;
    // An address that cannot be read as one is replaced whole by bullets, not printed raw; the
    // format beside it still shows by name.
    unreadable.guideSource = EpgSource{QStringLiteral("p"), QStringLiteral("::not an address::"),
                                           EpgFormat::jsonApi, false};
    const QString text = QString::fromUtf8(SettingsDiagnostics::buildReport(unreadable));
    EXPECT_TRUE(text.contains(QStringLiteral("LiveEpgProvider loaded: true\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Resolved EPG URL: ••••••••••••••••\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Account EPG format: jsonApi\n")));
}

TEST(SettingsDiagnostics, ASecondExportReplacesTheFirstAndAFailedOneKeepsIt)
{
    QTemporaryDir folder;
    SnackBarHost snacks;
    QObject screen;
    SettingsContext context;
    context.snackBars = &snacks;
    context.screen = &screen;
    // This setting is static and would outlive the test, which is why the last export is followed
    // by a call with nullopt.
    WellKnownFolders::overrideExternalStorage(folder.path());
    DiagnosticsSnapshot first;
    first.movies << M3UEntry{};
    ASSERT_TRUE(tesk::testing::waitFor(SettingsDiagnostics::writeReport(first, folder.path())).written);
    // The export itself reads the program's (empty) index: 0 films replaces 1.
    const SettingsDiagnostics::Outcome second = tesk::testing::waitFor(SettingsDiagnostics::exportReport(context));
    ASSERT_TRUE(second.written);
    const QByteArray replaced = readFile(second.path);
    EXPECT_TRUE(replaced.contains("Total Movies: 0\n"));
    EXPECT_EQ(snacks.text(), QStringLiteral("Diagnóstico exportado a: ") + folder.path() +
                                     QStringLiteral("/tesk_diagnostics.txt"));

    ASSERT_TRUE(makeUnwritable(folder.path(), true));
    const SettingsDiagnostics::Outcome failed = tesk::testing::waitFor(SettingsDiagnostics::exportReport(context));
    // Lifted before any check of the outcome, so that QTemporaryDir can delete the folder whatever
    // those checks say.
    ASSERT_TRUE(makeUnwritable(folder.path(), false));
    EXPECT_FALSE(failed.written);
    EXPECT_EQ(readFile(second.path), replaced);
    EXPECT_TRUE(snacks.text().startsWith(QStringLiteral("Error al exportar: "))) << qPrintable(snacks.text());

    // No folder: nothing happens and nothing is said.
    snacks.clearSnackBars();
    WellKnownFolders::overrideExternalStorage(QString());
    const SettingsDiagnostics::Outcome none = tesk::testing::waitFor(SettingsDiagnostics::exportReport(context));
    WellKnownFolders::overrideExternalStorage(std::nullopt);
    EXPECT_FALSE(none.written);
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_FALSE(snacks.isVisible());
}

// A full disk keeps the report written before, byte for byte, and says why.
TEST(SettingsDiagnostics, AFullDiskKeepsTheEarlierReportAndSaysSo)
{
    QTemporaryDir folder;
    DiagnosticsSnapshot first;
    first.movies << M3UEntry{};
    ASSERT_TRUE(tesk::testing::waitFor(SettingsDiagnostics::writeReport(first, folder.path())).written);
    // Keeps the outcome of the first try only: the lambda can run again, and a later success would
    // replace the error text checked below.
    std::optional<SettingsDiagnostics::Outcome> onFullDisk;
    EXPECT_TRUE(tesk::testing::failsWholeOnAFullDiskThenLands(folder.path(), [&] {
        const SettingsDiagnostics::Outcome outcome =
                tesk::testing::waitFor(SettingsDiagnostics::writeReport(fixture(), folder.path()));
        if (!onFullDisk)
            onFullDisk = outcome;
        return outcome.written;
    }));
    ASSERT_TRUE(onFullDisk);
    EXPECT_EQ(onFullDisk->error, QStringLiteral("No se pudo escribir ") + folder.path()
                                         + QStringLiteral("/tesk_diagnostics.txt: el disco está lleno"));
    // By now a later try has landed: the file is the golden report of fixture(), no longer the one
    // with a single default film.
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("tesk_diagnostics.txt"))),
              readFile(QStringLiteral(TESK_TEST_FIXTURES "/settings/diagnostics_golden.txt")));
}
