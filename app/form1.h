#pragma once

// Form1, the program's one window. It owns every control, runs start-up
// (Form_Load) and serves each button as one command, run to its end inside
// its handler. It is the split run's host: the run reads the list and the
// option fields from it at each use, shows progress on its bar and yields
// to its events. It is the folder command's host as well: the command asks
// through its dialogs and remembers in its settings.
//
// Controls carry their design names as object names (ListView1, PushButton1,
// txtRows, Text3, ...), so other parts of the program and the tests find
// them with findChild.

#include "app/foldercommand.h"
#include "engine/split/splitrun.h"

#include <QCursor>
#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessarine {

class Dialogs;
class ImageList;
class ImageListView;
class ProgressBar;
class Settings;

class Form1 : public QWidget, public SplitHost, public FolderCommandHost
{
    Q_OBJECT

public:
    // What the window takes from outside; the tests replace each of these.
    struct Environment
    {
        // The folder that holds the skin, the cursors and the samples; empty
        // means dataFolder(): the program's own folder, or the data folder
        // of an installed program.
        QString programFolder;
        // The maker's home page; a null string means the configured one.
        QString homePage;
        // One whole number from 1 to 100, drawn once at start-up.
        std::function<int()> drawChance;
        // Records the sample list (start-up, while Snapshot is empty).
        std::function<void()> recordSamples;
        // Ends the process at once (closing the window during a command).
        std::function<void()> endProcess;
    };

    // The window's mouse pointer: the arrow, the hourglass of a long command,
    // or the hand read from HAND-M.CUR.
    enum class Pointer { Default = 0, Busy = 11, Custom = 99 };

    Form1(Dialogs &dialogs, Settings &settings, Environment environment = {},
          QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up: skin, hand cursor, caption, icon and title, the home page's
    // chance, the sample list, the list's column, the output folder.
    void Form_Load();

    // Files and folders named on the program's command line (the desktop's
    // "Open with") are appended as a drop of them would be. Relative names
    // are taken from the current folder; empty arguments are passed over.
    void openArguments(const QStringList &arguments);

    ImageList &imageList() const { return *m_list; }
    ImageListView *listView() const { return ListView1; }
    const QString &programFolder() const { return m_programFolder; }
    // Title of every message box that names none of its own.
    QString applicationTitle() const override { return m_applicationTitle; }

    Pointer pointer() const { return m_pointer; }
    void setPointer(Pointer pointer);
    // Busy while a long command shows the hourglass: "Clear List", Delete and
    // double-click then change nothing.
    bool isBusy() const { return m_pointer == Pointer::Busy; }
    // The hand cursor read at start-up, if HAND-M.CUR was there.
    const std::optional<QCursor> &handCursor() const { return m_handCursor; }
    void setHandCursor(std::optional<QCursor> cursor);

    // Converts twips (1/1440 inch) to this window's pixels.
    int twips(int value) const;

    // SplitHost
    int count() const override;
    QString rowText(int position) const override;
    QString rowsText() const override;
    QString columnsText() const override;
    QString outputFolderText() const override;
    bool saveAsBmp() const override;
    QString qualityText() const override;
    void setProgress(int value, const QString &text) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    void showMessage(const QString &text) override;
    bool acceptOptions() override;
    void showErrorReport(const QString &text) override;

    // FolderCommandHost (besides setBusy, processEvents and showErrorReport)
    QString inputBox(const QString &prompt, const QString &title, const QString &initial) override;
    QString pickFolder(const QString &prompt, const QString &start) override;
    QString storedExtension() const override;
    void storeExtension(const QString &extension) override;
    QString lastFolder() const override;
    void storeLastFolder(const QString &folder) override;

    // The application title for a product name: the name without its last
    // word, cut again while longer than 40 characters; a one-word name is
    // kept whole.
    static QString applicationTitleFor(const QString &productName);

public slots:
    void PushButton1_Click(); // "Add Image File(s)"
    void PushButton2_Click(); // "Start Splitting"
    void PushButton3_Click(); // "..." (output folder)
    void PushButton4_Click(); // "Add All Image File(s) In Folder"
    void PushButton5_Click(); // "Clear List"
    void PushButton6_Click(); // "Load Sample/Example Files"
    void Text3_Change();
    void optSaveBmp_Click();
    void optSaveJPG_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void arrangeTabOrder();
    void installPointerRule();
    void fitLabel(QLabel *label, QWidget *field) const;
    void place(QWidget *widget, int left, int top, int width, int height) const;
    QPushButton *createButton(const char *name, const QString &caption, QWidget *parent);

    Dialogs &m_dialogs;
    Settings &m_settings;
    Environment m_environment;
    QString m_programFolder;
    QString m_applicationTitle;
    Pointer m_pointer = Pointer::Default;
    std::optional<QCursor> m_handCursor;
    int m_commandDepth = 0; // commands in progress (nested through yields)
    bool m_text3NotStored = false; // the last change of Text3 could not be stored
    double m_pixelsPerTwip = 1.0 / 15.0;
    QObject *m_enterClicks = nullptr; // Enter clicks the focused push button

    ImageList *m_list = nullptr;
    ImageListView *ListView1 = nullptr;
    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton5 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1_0 = nullptr;
    QLineEdit *txtRows = nullptr;
    QLabel *Label1_1 = nullptr;
    QLineEdit *txtCols = nullptr;
    QGroupBox *Frame3 = nullptr;
    QRadioButton *optSaveBmp = nullptr;
    QRadioButton *optSaveJPG = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text4 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton2 = nullptr;
    ProgressBar *ProgressBar1 = nullptr;
};

} // namespace tessarine
