#include "app/appearance.h"

#include "core/errortrap.h"
#include "core/paths.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStyle>
#include <QWidget>

namespace tessarine {

namespace {

void fillWith(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// Frames, labels, option buttons and check boxes take the window's colour;
// text fields, the list, the push buttons and the progress bar keep theirs.
bool takesWindowColour(const QWidget *widget)
{
    return qobject_cast<const QGroupBox *>(widget) || qobject_cast<const QLabel *>(widget)
        || qobject_cast<const QRadioButton *>(widget) || qobject_cast<const QCheckBox *>(widget);
}

QString readSkin(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo(path).isReadable())
            throw Failure(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
        throw Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(ErrorNumber::PathFileAccessError, QStringLiteral("Path/File access error"));

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("The skin file is not UTF-8 text"));
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}

// Qt parses a style sheet when it polishes a widget and only warns when the
// sheet is not valid; the warning is caught here to turn it into a failure.
QtMessageHandler previousHandler = nullptr;
bool styleSheetRefused = false;

void watchForParseWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.contains(QLatin1String("Could not parse stylesheet")))
        styleSheetRefused = true;
    else if (previousHandler)
        previousHandler(type, context, text);
}

void applyStyleSheet(QWidget &window, const QString &styleSheet)
{
    // The sheet is tried on a widget of its own first: a sheet set on the
    // window and taken back leaves its controls with other fonts.
    styleSheetRefused = false;
    previousHandler = qInstallMessageHandler(watchForParseWarning);
    {
        QWidget probe;
        probe.setStyleSheet(styleSheet);
        probe.style()->polish(&probe); // parses now, not at the first paint
    }
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    if (styleSheetRefused)
        throw Failure(ErrorNumber::InvalidProcedureCall,
                      QStringLiteral("The skin file is not a valid style sheet"));
    window.setStyleSheet(styleSheet);
}

} // namespace

void applySkin(QWidget &window, const QString &programFolder)
{
    const QChar sep = separator();
    const QString skinFile = programFolder + sep + QLatin1String("x") + sep
        + QLatin1String("o.cjs");
    if (!IsExistingFile(skinFile))
        return;

    // The colours change first and stay when the skin itself then fails.
    const QColor buttonFace = window.palette().color(QPalette::Button);
    fillWith(window, buttonFace);
    const auto children = window.findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (takesWindowColour(child))
            fillWith(*child, buttonFace);
    }

    applyStyleSheet(window, readSkin(skinFile));
}

} // namespace tessarine

namespace tessarine {

namespace {
const char PointerProperty[] = "tessarinePointer";
} // namespace

PointerRule::PointerRule(std::function<bool()> isBusy, std::function<void(Pointer)> setPointer,
                         QObject *parent)
    : QObject(parent)
    , m_isBusy(std::move(isBusy))
    , m_setPointer(std::move(setPointer))
{
}

void PointerRule::showHandOver(QWidget *control)
{
    watch(control, Pointer::Hand);
}

void PointerRule::resetOver(QWidget *control)
{
    watch(control, Pointer::Arrow);
}

void PointerRule::watch(QWidget *control, Pointer pointer)
{
    control->setProperty(PointerProperty, static_cast<int>(pointer));
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

bool PointerRule::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    auto *control = qobject_cast<QWidget *>(watched);
    const QVariant pointer = watched->property(PointerProperty);
    if (!control || !pointer.isValid())
        return false;
    // A move that a child did not take arrives here too; it is the child's.
    const auto *move = static_cast<QMouseEvent *>(event);
    if (control->childAt(move->position().toPoint()))
        return false;
    if (!m_isBusy())
        m_setPointer(static_cast<Pointer>(pointer.toInt()));
    return false;
}

} // namespace tessarine
