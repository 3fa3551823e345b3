#pragma once

// Runs one of the built programs as a separate process, as a script would,
// and keeps what it said and how it ended.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct ProgramResult
{
    int exitCode = -1; // -1 when the program crashed
    QString err;
    QString out;
};

// False in a ThreadSanitizer build: its runtime fails a check of its own
// when a process that has threads starts another, so installedProgram()
// finds none there and the tests that need one skip.
constexpr bool programsCanBeStarted()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// The path of a program in the build's bin folder.
inline QString builtProgram(const QString &name)
{
    return qEnvironmentVariable("TESSARINE_BIN_DIR") + QLatin1Char('/') + name;
}

// The path of an installed program a test starts (heif-enc, ...); empty when
// it is not installed, or cannot be started in this build.
inline QString installedProgram(const QString &name)
{
    return programsCanBeStarted() ? QStandardPaths::findExecutable(name) : QString();
}

// Runs program with arguments in workingFolder (empty: the test's own) and
// waits up to a minute; a program that does not end fails the whole test.
inline ProgramResult runProgram(const QString &program, const QStringList &arguments,
                                const QString &workingFolder = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start();
    if (!process.waitForFinished(60000))
        qFatal("%s did not finish", qPrintable(program));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
}
