#pragma once

// A split host for the tests: plain fields for the list and the options, and
// a log of everything the run shows, one line per event:
//   "message: TEXT", "report STEP: DESCRIPTION", "progress VALUE: TEXT",
//   "busy 1", "busy 0", "yield".

#include <splitrun.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>

class RecordingHost : public tessarine::SplitHost
{
public:
    QStringList images;
    QString rows = QStringLiteral("2");
    QString columns = QStringLiteral("3");
    QString folder;
    bool bmp = true;
    QString quality = QStringLiteral("80");
    QStringList log;
    bool logYields = false;
    std::function<void()> onYield;

    int count() const override { return int(images.size()); }
    QString rowText(int position) const override { return images.value(position - 1); }
    QString rowsText() const override { return rows; }
    QString columnsText() const override { return columns; }
    QString outputFolderText() const override { return folder; }
    bool saveAsBmp() const override { return bmp; }
    QString qualityText() const override { return quality; }

    void setProgress(int value, const QString &text) override
    {
        log << QStringLiteral("progress %1: %2").arg(value).arg(text);
    }
    void setBusy(bool busy) override { log << (busy ? QStringLiteral("busy 1") : QStringLiteral("busy 0")); }
    void processEvents() override
    {
        if (logYields)
            log << QStringLiteral("yield");
        if (onYield)
            onYield();
    }
    void showMessage(const QString &text) override { log << QStringLiteral("message: ") + text; }
    void showErrorReport(const QString &text) override
    {
        static const QRegularExpression form(QStringLiteral(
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
        return log.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }
};
