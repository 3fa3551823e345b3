#pragma once

// A split host that answers like the window with fixed option texts and
// records every message and report; a callback runs at each yield, so a test
// can change the world in the middle of a run.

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

    QStringList messages;
    QStringList reports;
    int yields = 0;
    std::function<void(int)> onYield; // called with the yield's number, from 1

    int count() const override { return int(images.size()); }
    QString rowText(int position) const override { return images.value(position - 1); }
    QString rowsText() const override { return rows; }
    QString columnsText() const override { return columns; }
    QString outputFolderText() const override { return folder; }
    bool saveAsBmp() const override { return bmp; }
    QString qualityText() const override { return quality; }
    void setProgress(int, const QString &) override {}
    void setBusy(bool) override {}
    void processEvents() override
    {
        ++yields;
        if (onYield)
            onYield(yields);
    }
    void showMessage(const QString &text) override { messages << text; }
    void showErrorReport(const QString &text) override { reports << text; }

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
