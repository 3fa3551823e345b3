#pragma once

// A split host for the tests: plain fields for the list and the options, and
// a record of everything the run shows.
//
// `log` holds one line per event, in order:
//   "message: TEXT", "report STEP: DESCRIPTION", "progress VALUE: TEXT",
//   "busy 1", "busy 0", and "yield" when logYields is set.
// `messages` and `reports` hold the texts exactly as shown; `yields` counts
// the yields, and onYield runs at each one (with its number, from 1), so a
// test can change the world in the middle of a run.

#include "engine/split/splitrun.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <optional>

class RecordingHost : public tessarine::SplitHost
{
public:
    QStringList images;
    QString rows = QStringLiteral("2");
    QString columns = QStringLiteral("3");
    QString folder;
    bool bmp = true;
    std::optional<tessarine::TileFormat> format; // unset: as bmp says
    QString quality = QStringLiteral("80");

    QStringList log;
    bool logYields = false;
    QStringList messages;
    QStringList reports;
    int yields = 0;
    std::function<void(int)> onYield;

    int count() const override { return int(images.size()); }
    QString rowText(int position) const override { return images.value(position - 1); }
    QString rowsText() const override { return rows; }
    QString columnsText() const override { return columns; }
    QString outputFolderText() const override { return folder; }
    bool saveAsBmp() const override { return bmp; }
    tessarine::TileFormat tileFormat() const override
    {
        return format ? *format : SplitHost::tileFormat();
    }
    QString qualityText() const override { return quality; }

    void setProgress(int value, const QString &text) override
    {
        log << QStringLiteral("progress %1: %2").arg(value).arg(text);
    }
    void setBusy(bool busy) override
    {
        log << (busy ? QStringLiteral("busy 1") : QStringLiteral("busy 0"));
    }
    void processEvents() override
    {
        ++yields;
        if (logYields)
            log << QStringLiteral("yield");
        if (onYield)
            onYield(yields);
    }
    void showMessage(const QString &text) override
    {
        messages << text;
        log << QStringLiteral("message: ") + text;
    }
    void showErrorReport(const QString &text) override
    {
        reports << text;
        static const QRegularExpression form(
            QStringLiteral(
                "^(.*)\r\nin Quorvane2021/08/31\\.Form1\\.PushButton2_Click at line (\\d+)\r\r"
                "Please email screenshot of this message to .+$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = form.match(text);
        log << (match.hasMatch()
                    ? QStringLiteral("report %1: %2").arg(match.captured(2), match.captured(1))
                    : QStringLiteral("bad report: ") + text);
    }

    // The log lines that start with prefix.
    QStringList only(const QString &prefix) const
    {
        return log.filter(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }

    // The step number a report names after "at line ", or -1.
    static int stepOf(const QString &report)
    {
        static const QRegularExpression line(QStringLiteral("at line (\\d+)\r\r"));
        const auto match = line.match(report);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // The failure's description: the report up to its first line break.
    static QString descriptionOf(const QString &report)
    {
        return report.left(report.indexOf(QLatin1String("\r\n")));
    }
    QList<int> steps() const
    {
        QList<int> result;
        for (const QString &report : reports)
            result << stepOf(report);
        return result;
    }
};
