#pragma once

// The split run's host in the command-line program: the list is the image
// arguments, the options are the parsed texts, messages and error reports go
// to standard error, and progress is one line redrawn in place on a terminal.

#include "cli/arguments.h"

#include "engine/split/splitrun.h"

#include <cstdio>

namespace tessarine::cli {

class CliHost : public SplitHost
{
public:
    CliHost(const Arguments &arguments, QString outputFolder, std::FILE *err = stderr);
    ~CliHost() override;

    int count() const override;
    QString rowText(int position) const override;
    QString rowsText() const override { return m_arguments.rows; }
    QString columnsText() const override { return m_arguments.columns; }
    QString outputFolderText() const override { return m_outputFolder; }
    bool saveAsBmp() const override { return m_arguments.format == TileFormat::Bmp; }
    QString qualityText() const override { return m_arguments.quality; }
    TileFormat tileFormat() const override { return m_arguments.format; }
    bool relativeReferences() const override { return m_arguments.relative; }

    void setProgress(int value, const QString &text) override;
    void setBusy(bool) override {}
    void processEvents() override {}
    void showMessage(const QString &text) override;
    bool acceptOptions() override;
    void showErrorReport(const QString &text) override;

private:
    void clearProgressLine();
    void print(const QString &text);

    const Arguments &m_arguments;
    QString m_outputFolder;
    std::FILE *m_err;
    bool m_terminal = false;
    bool m_progressShown = false;
};

} // namespace tessarine::cli
