#pragma once

// The window's view of the image list: one column headed "Image Files", the
// rows as the model holds them, one row selected at a time. The list's own
// gestures live here:
// - Delete (with any modifier) and a double-click remove the selected row,
//   unless the window is busy.
// - Pressing on a row and moving with the button held drags that row: each
//   row the pointer reaches exchanges texts with it, and the selection
//   follows the dragged file. Near the list's top or bottom edge (within one
//   row's height) the neighbouring row is scrolled into view. The pointer
//   over the list is drag.ico from the program's folder while the button is
//   held, the arrow after release. Dragging is allowed while busy.
// - Dropping local files and folders from a file manager appends them (files
//   as they are, folders scanned for every file); other drags are refused.
//   A drop is taken also while the window is busy.

#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>

namespace tessarine {

class ErrorReporter;
class ImageList;

class ImageListView : public QTreeView
{
    Q_OBJECT

public:
    explicit ImageListView(QWidget *parent = nullptr);

    void setImageList(ImageList *list);
    ImageList *imageList() const { return m_list; }
    // Asked before a row is removed; while it answers true nothing is removed.
    void setBusyTest(std::function<bool()> isBusy);
    // The folder that holds drag.ico.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    // Shows the reports of a dropped folder's walk (the window's error box).
    void setErrorReporter(ErrorReporter *reporter) { m_reporter = reporter; }

    // Position (1-based) of the selected row; 0 when no row is selected.
    int selectedPosition() const;
    void selectPosition(int position);
    // Removes the selected row, unless the window is busy or the list is
    // empty. True when a row was removed.
    bool removeSelected();

    // The row that travels with the pointer (1-based); 0 when there is none
    // or it has been removed.
    int draggedPosition() const;
    // True from a press on the list until the release.
    bool isButtonDown() const { return m_buttonDown; }
    // True while a drop is being added (a dropped folder's walk yields to
    // the window's events, so the window can be closed meanwhile).
    bool isDropping() const { return m_dropDepth > 0; }
    // Appends local paths as a drop of them does: files as they are,
    // folders scanned for every file.
    void appendDropped(const QStringList &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    bool isBusy() const { return m_isBusy && m_isBusy(); }
    void rowClicked();
    void dragOver(const QPoint &position);
    void scrollNear(const QPoint &position, int row);

    ImageList *m_list = nullptr;
    std::function<bool()> m_isBusy;
    QString m_programFolder;
    ErrorReporter *m_reporter = nullptr;
    bool m_buttonDown = false;
    // A reference to the row itself, so removing rows before it keeps it on
    // the same file; it becomes invalid when its row goes.
    QPersistentModelIndex m_dragged;
    int m_dropDepth = 0;
};

} // namespace tessarine
