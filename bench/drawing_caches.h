#pragma once

// Where a bench run keeps the compiled drawing code of its window: Mesa's disk cache of
// compiled shaders (for llvmpipe, the machine code LLVM builds for each drawing state)
// and Qt's cache of linked GL programs. A user's first run of the program starts with
// both empty and fills them; every later run reads them. The first drawing of a new
// state (a picture, a glyph texture grown, a scroll's clip) then costs a compile on
// the render thread in the first run only, so the two are measured apart.
//
// TESK_BENCH_SHADER_CACHE:
//   empty (or unset): both caches start empty in the run's new home folder, as on a
//     user's first run.
//   filled: a new folder is filled first by a whole run of this same program with the
//     same arguments and environment (its output kept in the folder, not printed), then
//     the measured run reads it, as every later run of the program does. A state that
//     only some runs meet (where a scroll's first frame falls against a picture's
//     arrival, say) is still compiled in the measured run when the first run missed
//     it, as on a user's later run; a kept folder gathers such states over runs.
//   a folder's path: the caches are kept there across runs; the first run into an
//     empty folder is a first run, each later one reads what earlier runs left.
// The program's own caches (pictures, lists, databases) stay in the run's new home
// folder in every case.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::bench {

class DrawingCaches {
public:
    // Call before the application object exists (Mesa reads its folder when the first
    // GL context is made). `home` is the run's new XDG_CACHE_HOME, where Qt keeps its
    // GL programs. False when the caches cannot be set up as asked (the reason printed).
    bool prepare(const QString &home, char **argv)
    {
        const QByteArray wanted = qgetenv("TESK_BENCH_SHADER_CACHE");
        if (wanted.isEmpty() || wanted == "empty") {
            std::fprintf(stderr, "drawing caches: empty (a user's first run)\n");
            return true;
        }
        QString folder = QString::fromLocal8Bit(wanted);
        if (wanted == "filled") {
            m_primed = std::make_unique<QTemporaryDir>();
            folder = m_primed->path();
            if (!prime(folder, argv)) {
                m_primed->setAutoRemove(false);
                return false;
            }
        }
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "drawing caches: cannot make %s\n", qPrintable(folder));
            return false;
        }
        const int kept = countFiles(folder);
        // Mesa keeps its files in a mesa_shader_cache folder under this one.
        qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(folder));
        // Qt keeps its programs under the generic cache folder, beside the program's own
        // caches: only its own folder is taken from the kept one.
        const QString qtPrograms = QStringLiteral("/qtshadercache-") + QSysInfo::buildAbi();
        QDir().mkpath(folder + qtPrograms);
        if (!QFile::link(folder + qtPrograms, home + qtPrograms)) {
            std::fprintf(stderr, "drawing caches: cannot link %s\n", qPrintable(home + qtPrograms));
            return false;
        }
        std::fprintf(stderr, "drawing caches: %s, %d files in %s\n",
                     kept > 0 ? "filled by an earlier run" : "empty, kept for later runs", kept,
                     qPrintable(folder));
        return true;
    }

private:
    // One whole run of this program, as given, with its caches in `folder`.
    static bool prime(const QString &folder, char **argv)
    {
        std::fprintf(stderr, "drawing caches: filling %s with a first run of the same benchmarks\n",
                     qPrintable(folder));
        const QByteArray log = QFile::encodeName(folder + QStringLiteral("/first-run.log"));
        const pid_t child = fork();
        if (child == 0) {
            setenv("TESK_BENCH_SHADER_CACHE", QFile::encodeName(folder).constData(), 1);
            const int out = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "drawing caches: the first run failed (its output in %s)\n", log.constData());
            return false;
        }
        return true;
    }

    static int countFiles(const QString &folder)
    {
        int files = 0;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (!it.fileName().endsWith(QStringLiteral(".log")))
                ++files;
        }
        return files;
    }

    std::unique_ptr<QTemporaryDir> m_primed;
};

} // namespace tesk::bench
