#pragma once

// The window's view of the image list: one column headed "Image Files", the
// rows as the model holds them, one row selected at a time. The list's own
// gestures live here: Delete (with any modifier) and a double-click remove
// the selected row, unless the window is busy.

#include <QTreeView>

#include <functional>

namespace tessarine {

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

    // Position (1-based) of the selected row; 0 when no row is selected.
    int selectedPosition() const;
    void selectPosition(int position);
    // Removes the selected row, unless the window is busy or the list is
    // empty. True when a row was removed.
    bool removeSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool isBusy() const { return m_isBusy && m_isBusy(); }

    ImageList *m_list = nullptr;
    std::function<bool()> m_isBusy;
};

} // namespace tessarine
