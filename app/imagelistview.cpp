#include "imagelistview.h"

#include "imagelist.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace tessarine {

ImageListView::ImageListView(QWidget *parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void ImageListView::setImageList(ImageList *list)
{
    m_list = list;
    setModel(list);
}

void ImageListView::setBusyTest(std::function<bool()> isBusy)
{
    m_isBusy = std::move(isBusy);
}

int ImageListView::selectedPosition() const
{
    if (!selectionModel())
        return 0;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void ImageListView::selectPosition(int position)
{
    if (!m_list || position < 1 || position > m_list->count())
        return;
    const QModelIndex index = m_list->index(position - 1);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                 | QItemSelectionModel::Rows);
}

bool ImageListView::removeSelected()
{
    if (!m_list || isBusy() || m_list->count() == 0)
        return false;
    const int position = selectedPosition();
    if (position == 0)
        return false;
    m_list->removeAt(position);
    return true;
}

void ImageListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelected();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    removeSelected();
}

} // namespace tessarine
