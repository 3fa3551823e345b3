#include "app/form1.h"

#include "app/appearance.h"
#include "app/cursorfile.h"
#include "app/datafolder.h"
#include "app/dialogs.h"
#include "app/foldercommand.h"
#include "app/imagelistview.h"
#include "app/progressbar.h"
#include "app/samples.h"
#include "app/settings.h"
#include "core/errortrap.h"
#include "core/interrupt.h"
#include "core/paths.h"
#include "engine/split/options.h"
#include "imagelist/addfiles.h"
#include "imagelist/drop.h"
#include "imagelist/imagelist.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QUrl>

#include <cstdlib>

namespace tessarine {

namespace {

const QString ProductName = QStringLiteral("Tessarine");
const QString ListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. "
    "Move | line to right and out of window to reveal full names.");
const QString IdleProgressText = QStringLiteral("Progress Bar");

// The add-files dialog.
const QString AddFilesTitle = QStringLiteral(
    "Add File(s) - Use Ctrl & Shift to select multiple files");
const QString AddFilesFilter = QStringLiteral(
    "Image Files (*.bmp;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.gif;*.png");

// The filter above as its first entry, the one selected, and a second entry
// with every other format the splitter reads (phone photos, WebP, TIFF, ...).
QString addFilesFilters()
{
    static const QStringList first = {QStringLiteral("bmp"), QStringLiteral("jpg"),
                                      QStringLiteral("gif"), QStringLiteral("png")};
    QStringList others;
    for (const QString &extension : splittablePictureExtensions())
        if (!first.contains(extension))
            others.append(QStringLiteral("*.") + extension);
    const QString patterns = others.join(QLatin1Char(';'));
    return AddFilesFilter + QStringLiteral("|Other Pictures (") + patterns + QStringLiteral(")|")
        + patterns;
}

// Every control of the window is placed in twips, as designed at 96 dpi.
constexpr int ClientWidth = 8040;
constexpr int ClientHeight = 7530;

QFont windowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont buttonFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}

// The program's icon: a picture cut into a grid of six tiles.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal margin = size / 16.0;
        const qreal gap = qMax<qreal>(1.0, size / 24.0);
        const qreal cellWidth = (size - 2 * margin - 2 * gap) / 3;
        const qreal cellHeight = (size - 2 * margin - gap) / 2;
        const QColor colours[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x3c, 0x8d, 0xd8),
                                  QColor(0x5d, 0xa9, 0xe9), QColor(0xe0, 0x8a, 0x1e),
                                  QColor(0xf0, 0xa8, 0x3c), QColor(0xf6, 0xc2, 0x62)};
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                painter.fillRect(QRectF(margin + column * (cellWidth + gap),
                                        margin + row * (cellHeight + gap), cellWidth, cellHeight),
                                 colours[row * 3 + column]);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Enter and keypad Enter click the focused push button, as Space does: Qt's
// buttons take Enter only in a dialog and leave it to the window otherwise.
class EnterClicks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }
};

// Counts the handlers in progress, also when one starts another through a
// yield.
class CommandScope
{
public:
    explicit CommandScope(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~CommandScope() { --m_depth; }
    CommandScope(const CommandScope &) = delete;
    CommandScope &operator=(const CommandScope &) = delete;

private:
    int &m_depth;
};

} // namespace

Form1::Form1(Dialogs &dialogs, Settings &settings, Environment environment, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_environment(std::move(environment))
{
    m_programFolder = m_environment.programFolder.isEmpty() ? dataFolder()
                                                            : m_environment.programFolder;
    if (m_environment.homePage.isNull())
        m_environment.homePage = QStringLiteral(TESSARINE_HOME_PAGE);
    if (!m_environment.drawChance)
        m_environment.drawChance = [] { return int(QRandomGenerator::global()->bounded(1, 101)); };
    if (!m_environment.recordSamples)
        m_environment.recordSamples = [this] {
            recordSampleList(m_settings, m_programFolder, [this] { processEvents(); });
        };
    if (!m_environment.endProcess)
        m_environment.endProcess = [] {
            // A run in progress stops here: its unfinished files go with it.
            interrupt::stopAndRemoveTemporaries();
            std::_Exit(0);
        };

    const int dpi = logicalDpiX();
    m_pixelsPerTwip = (dpi > 0 ? dpi : 96) / 1440.0;

    setObjectName(QStringLiteral("Form1"));
    setFont(windowFont());
    // White backgrounds until a skin says otherwise.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFixedSize(twips(ClientWidth), twips(ClientHeight));

    m_enterClicks = new EnterClicks(this);
    createControls();
    fitLabel(Label1_0, txtRows);
    fitLabel(Label1_1, txtCols);
    fitLabel(Label2, Text4);
    arrangeTabOrder();
    installPointerRule();
}

Form1::~Form1()
{
    if (isBusy())
        QApplication::restoreOverrideCursor();
}

int Form1::twips(int value) const
{
    return qRound(value * m_pixelsPerTwip);
}

void Form1::place(QWidget *widget, int left, int top, int width, int height) const
{
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

// A label shares the height of the field it names, its text centred on the
// field's text line, and is wide enough for its caption: a caption longer
// than its design width grows to the right, or leftwards where the field
// would be in the way.
void Form1::fitLabel(QLabel *label, QWidget *field) const
{
    QRect area = label->geometry();
    area.setTop(field->y());
    area.setHeight(field->height());
    const int needed = label->sizeHint().width();
    if (needed > area.width()) {
        area.setWidth(needed);
        const int limit = field->x() - twips(45);
        if (area.right() > limit)
            area.moveRight(limit);
    }
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(area);
}

QPushButton *Form1::createButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(buttonFont());
    button->setAutoDefault(false);
    button->installEventFilter(m_enterClicks);
    return button;
}

void Form1::createControls()
{
    m_list = new ImageList(this);
    ListView1 = new ImageListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setImageList(m_list);
    ListView1->setToolTip(ListToolTip);
    ListView1->setBusyTest([this] { return isBusy(); });
    ListView1->setProgramFolder(m_programFolder);
    ListView1->setErrorReporter(this);
    place(ListView1, 120, 120, 7800, 1995);

    PushButton1 = createButton("PushButton1", QStringLiteral("Add Image File(s)"), this);
    place(PushButton1, 120, 2220, 3840, 405);
    PushButton4 = createButton("PushButton4", QStringLiteral("Add All Image File(s) In Folder"),
                               this);
    place(PushButton4, 4080, 2220, 3840, 405);
    PushButton5 = createButton("PushButton5", QStringLiteral("Clear List"), this);
    place(PushButton5, 120, 2730, 3840, 405);
    PushButton6 = createButton("PushButton6", QStringLiteral("Load Sample/Example Files"), this);
    place(PushButton6, 4080, 2730, 3840, 405);

    Frame1 = new QGroupBox(QStringLiteral("Row and Column Options"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, 120, 3195, 7800, 795);
    Label1_0 = new QLabel(QStringLiteral("Rows:"), Frame1);
    Label1_0->setObjectName(QStringLiteral("Label1"));
    Label1_0->setProperty("index", 0);
    place(Label1_0, 240, 330, 525, 225);
    txtRows = new QLineEdit(QLatin1String(Defaults::Rows), Frame1);
    txtRows->setObjectName(QStringLiteral("txtRows"));
    place(txtRows, 840, 300, 525, 345);
    Label1_1 = new QLabel(QStringLiteral("Columns:"), Frame1);
    Label1_1->setObjectName(QStringLiteral("Label1"));
    Label1_1->setProperty("index", 1);
    place(Label1_1, 1800, 330, 795, 225);
    txtCols = new QLineEdit(QLatin1String(Defaults::Columns), Frame1);
    txtCols->setObjectName(QStringLiteral("txtCols"));
    place(txtCols, 2640, 300, 540, 345);

    Frame3 = new QGroupBox(QStringLiteral("Image Quality Options"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    place(Frame3, 120, 4050, 7800, 1440);
    optSaveBmp = new QRadioButton(QStringLiteral("Save as BMP"), Frame3);
    optSaveBmp->setObjectName(QStringLiteral("optSaveBmp"));
    optSaveBmp->setChecked(true);
    place(optSaveBmp, 240, 300, 1530, 255);
    optSaveJPG = new QRadioButton(QStringLiteral("Save as JPG"), Frame3);
    optSaveJPG->setObjectName(QStringLiteral("optSaveJPG"));
    place(optSaveJPG, 240, 650, 1455, 255);
    Label2 = new QLabel(QStringLiteral("JPG Quality:"), Frame3);
    Label2->setObjectName(QStringLiteral("Label2"));
    place(Label2, 600, 1005, 1020, 225);
    Text4 = new QLineEdit(QLatin1String(Defaults::Quality), Frame3);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setEnabled(false);
    place(Text4, 1800, 955, 600, 330);

    Frame2 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    place(Frame2, 120, 5550, 7800, 800);
    Text3 = new QLineEdit(Frame2);
    Text3->setObjectName(QStringLiteral("Text3"));
    place(Text3, 240, 300, 6615, 345);
    PushButton3 = createButton("PushButton3", QStringLiteral("..."), Frame2);
    place(PushButton3, 6960, 300, 570, 345);

    PushButton2 = createButton("PushButton2", QStringLiteral("Start Splitting"), this);
    place(PushButton2, 120, 6480, 7800, 405);
    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setText(IdleProgressText);
    place(ProgressBar1, 120, 7005, 7800, 405);
    connectHandlers();
}

// Each control's notifications to the handler named after it.
void Form1::connectHandlers()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(Text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
    connect(optSaveBmp, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optSaveBmp_Click();
    });
    connect(optSaveJPG, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optSaveJPG_Click();
    });
}

void Form1::arrangeTabOrder()
{
    const QList<QWidget *> order = {ListView1,   PushButton1, PushButton4, txtRows, txtCols,
                                    optSaveBmp,  optSaveJPG,  Text4,       Text3,   PushButton3,
                                    PushButton2, PushButton5, PushButton6};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// The hand over the six push buttons, the arrow over the resetting areas
// (the list resets before its own move handling), nothing over the option
// buttons, Label2, Text4 and the progress bar; never over the hourglass.
void Form1::installPointerRule()
{
    auto *rule = new PointerRule(
        [this] { return isBusy(); },
        [this](PointerRule::Pointer pointer) {
            setPointer(pointer == PointerRule::Pointer::Hand ? Pointer::Custom : Pointer::Default);
        },
        this);
    for (QWidget *button :
         {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton6})
        rule->showHandOver(button);
    for (QWidget *area :
         std::initializer_list<QWidget *>{this, Frame1, Frame2, Frame3, Label1_0, Label1_1, Text3,
                                          txtRows, txtCols, ListView1->viewport()})
        rule->resetOver(area);
}

void Form1::Form_Load()
{
    ErrorTrap trap(QLatin1String(Location::FormLoad), *this);

    trap.step(102, [&] { applySkin(*this, m_programFolder); });

    const QString handFile = m_programFolder + separator() + QStringLiteral("HAND-M.CUR");
    if (trap.test(104, [&] { return FileExists(handFile); }))
        trap.step(106, [&] { setHandCursor(readCursorFile(handFile, devicePixelRatioF())); });

    trap.step(108, [&] {
        setWindowTitle(ProductName);
        setWindowIcon(programIcon());
        m_applicationTitle = applicationTitleFor(ProductName);
    });

    // One start in a hundred offers the maker's home page.
    trap.step(110, [&] {
        if (m_environment.drawChance() == 7 && !m_environment.homePage.isEmpty()
            && !m_dialogs.openUrl(QUrl(m_environment.homePage)))
            throw Failure(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    });
    if (trap.test(110, [&] { return m_settings.snapshot().isEmpty(); }))
        trap.step(110, [&] { m_environment.recordSamples(); });
    if (trap.test(126, [&] { return m_settings.snapshot().isEmpty(); }))
        trap.step(126, [&] { m_environment.recordSamples(); });

    trap.step(128, [&] { m_list->setColumnHeader(QStringLiteral("Image Files")); });
    trap.step(130, [&] { ListView1->setColumnWidth(0, twips(7000)); });
    // A store that cannot be read is reported; the field then starts from the
    // default, as on a first start.
    if (!trap.step(132, [&] { Text3->setText(m_settings.text3()); }))
        trap.step(132, [&] { Text3->setText(Settings::desktopFolder()); });
}

// The arguments become the file-URL list that a file manager's drop of the
// same files and folders carries, and are then read back as a drop is.
void Form1::openArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        if (!argument.isEmpty())
            urls.append(
                QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(argument))));
    }
    QMimeData drop;
    drop.setUrls(urls);
    const QStringList paths = droppedLocalPaths(&drop);
    if (!paths.isEmpty())
        ListView1->appendDropped(paths);
}

QString Form1::applicationTitleFor(const QString &productName)
{
    QString title = productName;
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > 40);
    return title;
}

void Form1::setPointer(Pointer pointer)
{
    const bool wasBusy = isBusy();
    m_pointer = pointer;
    if (isBusy() != wasBusy) {
        if (isBusy())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    if (pointer == Pointer::Custom && m_handCursor)
        setCursor(*m_handCursor);
    else if (pointer != Pointer::Busy)
        unsetCursor();
}

void Form1::setHandCursor(std::optional<QCursor> cursor)
{
    m_handCursor = std::move(cursor);
    if (m_pointer == Pointer::Custom)
        setPointer(Pointer::Custom);
}

// "Add Image File(s)": one chosen file is added as the dialog returned it,
// several as folder + separator + name, each normalised.
void Form1::PushButton1_Click()
{
    CommandScope scope(m_commandDepth);
    ErrorTrap trap(QLatin1String(Location::AddFiles), *this);

    const auto chooseFiles = [this] {
        return m_dialogs.openFiles(AddFilesTitle, addFilesFilters());
    };
    if (addChosenFiles(chooseFiles, trap, *m_list) == AddFilesOutcome::TooManyFiles)
        m_dialogs.message(tooManyFilesMessage(), m_applicationTitle);
}

// "Start Splitting".
void Form1::PushButton2_Click()
{
    CommandScope scope(m_commandDepth);
    runSplit(*this);
}

// With "Save as JPG" chosen, the quality text is checked once the run's own
// checks have passed, so a bad quality gives one message instead of one
// report per tile.
bool Form1::acceptOptions()
{
    const QString problem = qualityMessageForRun(
        optSaveJPG->isChecked() ? TileFormat::Jpeg : TileFormat::Bmp, Text4->text());
    if (problem.isEmpty())
        return true;
    m_dialogs.message(problem, m_applicationTitle);
    Text4->setFocus();
    return false;
}

// "...": the output folder, picked from LastFolderDot.
void Form1::PushButton3_Click()
{
    CommandScope scope(m_commandDepth);
    ErrorTrap trap(QLatin1String(Location::OutputFolder), *this);

    QString folder;
    trap.step(100, [&] {
        folder = m_dialogs.pickFolder(QStringLiteral("Please select folder:"),
                                      m_settings.lastFolderDot());
    });
    if (trap.test(102, [&] { return folder.isEmpty(); }))
        return;
    trap.step(104, [&] { Text3->setText(folder); });
}

// "Add All Image File(s) In Folder".
void Form1::PushButton4_Click()
{
    CommandScope scope(m_commandDepth);
    runFolderCommand(*this, *m_list);
}

// "Clear List": refused while busy.
void Form1::PushButton5_Click()
{
    ErrorTrap trap(QLatin1String(Location::ClearList), *this);
    trap.step(100, [&] {
        if (!isBusy())
            m_list->clear();
    });
}

// "Load Sample/Example Files".
void Form1::PushButton6_Click()
{
    CommandScope scope(m_commandDepth);
    ErrorTrap trap(QLatin1String(Location::LoadSamples), *this);
    trap.step(100, [&] {
        loadSampleFiles(
            *m_list, m_settings, m_dialogs, m_programFolder, [this] { processEvents(); },
            m_applicationTitle);
    });
}

// Every change of the output folder is stored at once, typed or set.
void Form1::Text3_Change()
{
    try {
        m_settings.setText3(Text3->text());
        m_text3NotStored = false;
    } catch (const Failure &failure) {
        // Said once, not at every keystroke, until a change is stored again;
        // the field keeps what was typed.
        if (!m_text3NotStored) {
            m_text3NotStored = true;
            m_dialogs.message(QStringLiteral("The output folder cannot be remembered for the "
                                             "next start: ")
                                  + failure.description(),
                              m_applicationTitle);
        }
    }
}

void Form1::optSaveBmp_Click()
{
    Text4->setEnabled(false);
}

void Form1::optSaveJPG_Click()
{
    Text4->setEnabled(true);
}

// Closing the window ends the program. During a command (a split run, a
// folder scan) or a dropped folder's walk the process ends at once, where the
// work stands: the files already written stay, and every setting was stored
// when it changed.
void Form1::closeEvent(QCloseEvent *event)
{
    if (m_commandDepth > 0 || isBusy() || ListView1->isDropping())
        m_environment.endProcess();
    QWidget::closeEvent(event);
}

int Form1::count() const
{
    return m_list->count();
}

QString Form1::rowText(int position) const
{
    return m_list->text(position);
}

QString Form1::rowsText() const
{
    return txtRows->text();
}

QString Form1::columnsText() const
{
    return txtCols->text();
}

// A relative folder is made absolute against the working folder when the run
// reads it, as the command line does: the pages name their tiles by it.
QString Form1::outputFolderText() const
{
    return absoluteFolderText(Text3->text());
}

bool Form1::saveAsBmp() const
{
    return optSaveBmp->isChecked();
}

QString Form1::qualityText() const
{
    return Text4->text();
}

void Form1::setProgress(int value, const QString &text)
{
    ProgressBar1->setText(text);
    ProgressBar1->setValue(value);
}

void Form1::setBusy(bool busy)
{
    setPointer(busy ? Pointer::Busy : Pointer::Default);
}

void Form1::processEvents()
{
    QCoreApplication::processEvents();
}

void Form1::showMessage(const QString &text)
{
    m_dialogs.message(text, m_applicationTitle);
}

void Form1::showErrorReport(const QString &text)
{
    m_dialogs.errorReport(text);
}

QString Form1::inputBox(const QString &prompt, const QString &title, const QString &initial)
{
    return m_dialogs.inputBox(prompt, title, initial);
}

QString Form1::pickFolder(const QString &prompt, const QString &start)
{
    return m_dialogs.pickFolder(prompt, start);
}

QString Form1::storedExtension() const
{
    return m_settings.extension();
}

void Form1::storeExtension(const QString &extension)
{
    m_settings.setExtension(extension);
}

QString Form1::lastFolder() const
{
    return m_settings.lastFolder();
}

void Form1::storeLastFolder(const QString &folder)
{
    m_settings.setLastFolder(folder);
}

} // namespace tessarine
