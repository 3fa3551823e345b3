/*
 * A QProgressBar whose shown text is a caller-set string rather than the percentage; setText
 * repaints only when the string actually changes.
 */
#include "app/progressbar.h"

namespace tessarine {

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QString ProgressBar::text() const
{
    return m_text;
}

} // namespace tessarine
