#include "app/dialogs.h"

#include "core/paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace tessarine {

namespace {

// While a command shows the busy pointer, a dialog it opens still gets the
// arrow, so the user sees that the dialog takes clicks.
class ArrowWhileOpen
{
public:
    ArrowWhileOpen()
        : m_active(QApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileOpen()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    ArrowWhileOpen(const ArrowWhileOpen &) = delete;
    ArrowWhileOpen &operator=(const ArrowWhileOpen &) = delete;

private:
    bool m_active;
};

int showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons)
{
    ArrowWhileOpen arrow;
    QMessageBox box(icon, title, QtDialogs::displayText(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // A title bar with a close box only: a box is neither minimised nor
    // maximised.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
    // A box as narrow as a short text ("Done.") would cut its title off. The
    // box sizes itself to its layout, so the layout gets a row that wide.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(QtDialogs::boxWidthForTitle(title, box.font()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box.exec();
}

} // namespace

QtDialogs::QtDialogs(QWidget *parent)
    : m_parent(parent)
{
}

void QtDialogs::setParentWidget(QWidget *parent)
{
    m_parent = parent;
}

void QtDialogs::message(const QString &text, const QString &title)
{
    showBox(m_parent, QMessageBox::NoIcon, title, text, QMessageBox::Ok);
}

bool QtDialogs::question(const QString &text, const QString &title)
{
    return showBox(m_parent, QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void QtDialogs::errorReport(const QString &text)
{
    showBox(m_parent, QMessageBox::Warning, QStringLiteral("Application Error"), text,
            QMessageBox::Ok);
}

QString QtDialogs::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    ArrowWhileOpen arrow;
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, title, displayText(prompt),
                                                 QLineEdit::Normal, preset, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogs::openFiles(const QString &title, const QString &filter)
{
    ArrowWhileOpen arrow;
    QStringList files = QFileDialog::getOpenFileNames(m_parent, title, QString(), qtFilter(filter));
    for (QString &file : files)
        file = QDir::toNativeSeparators(file);
    return files;
}

QString QtDialogs::pickFolder(const QString &prompt, const QString &startFolder)
{
    ArrowWhileOpen arrow;
    // A start folder that no longer exists (a stale LastFolder, an unplugged
    // drive) would be typed in as the answer; the picker then opens at its
    // own default instead.
    const QString start = IsExistingFolder(startFolder) ? startFolder : QString();
    const QString folder = QFileDialog::getExistingDirectory(m_parent, prompt, start,
                                                             QFileDialog::ShowDirsOnly);
    return QDir::toNativeSeparators(folder);
}

bool QtDialogs::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

int QtDialogs::boxWidthForTitle(const QString &title, const QFont &font)
{
    // The window manager's buttons and margins take about 120 pixels of the
    // title bar; its font is about the box's own.
    const QFontMetrics metrics(font);
    return std::max(240, metrics.horizontalAdvance(title) + 120);
}

QString QtDialogs::displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString QtDialogs::qtFilter(const QString &filter)
{
    // "label|patterns", perhaps several of them one after the other.
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return filter;
    static const QRegularExpression bracketed(QStringLiteral("\\s*\\([^()]*\\)$"));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        label.remove(bracketed);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries.append(label + QLatin1String(" (") + patterns.simplified() + QLatin1Char(')'));
    }
    return entries.join(QLatin1String(";;"));
}

} // namespace tessarine
