#pragma once

// A progress bar that shows a free text ("Processing: cat.jpg") over its
// value. The text is shown as given: no "%p"-style placeholders.

#include <QProgressBar>

namespace tessarine {

class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const override;

private:
    QString m_text;
};

} // namespace tessarine
