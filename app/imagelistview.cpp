#include "app/imagelistview.h"

#include "app/cursorfile.h"
#include "core/errortrap.h"
#include "core/paths.h"
#include "imagelist/drop.h"
#include "imagelist/imagelist.h"

// Qt
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>

namespace tessarine {

namespace {

// Reports of a drop made before the window named its reporter.
class WarningReporter : public ErrorReporter
{
public:
    void showErrorReport(const QString &text) override
    {
        qWarning("Tessarine: %s", qPrintable(text));
    }
};

} // namespace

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
    // Rows never leave the list by a drag; files come in by drops.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setAutoScroll(false);
}

void ImageListView::setImageList(ImageList *list)
{
    m_list = list;
    m_dragged = QPersistentModelIndex();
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
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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

int ImageListView::draggedPosition() const
{
    return m_dragged.isValid() ? m_dragged.row() + 1 : 0;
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

void ImageListView::mousePressEvent(QMouseEvent *event)
{
    m_buttonDown = true;
    QTreeView::mousePressEvent(event);
    if (indexAt(event->position().toPoint()).isValid())
        rowClicked();
}

// A click on a row: the drag pointer over the list, and the selected row
// becomes the dragged one. A missing or unreadable drag.ico leaves the
// pointer as it is.
void ImageListView::rowClicked()
{
    try {
        viewport()->setCursor(readCursorFile(
            m_programFolder + separator() + QStringLiteral("drag.ico"), devicePixelRatioF()));
    } catch (const Failure &) {
    }
    const int selected = selectedPosition();
    m_dragged = selected > 0 ? QPersistentModelIndex(m_list->index(selected - 1))
                             : QPersistentModelIndex();
}

void ImageListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_buttonDown) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    dragOver(event->position().toPoint());
    event->accept();
}

// The dragged file moves to the row under the pointer, and that row's file
// to the place it left.
void ImageListView::dragOver(const QPoint &position)
{
    const QModelIndex under = indexAt(position);
    if (!m_list || !under.isValid() || !m_dragged.isValid())
        return;
    const int from = m_dragged.row() + 1;
    const int to = under.row() + 1;
    const QString kept = m_list->text(from);
    if (kept == m_list->text(to))
        return;
    m_list->setText(from, m_list->text(to));
    m_list->setText(to, kept);
    selectPosition(to);
    m_dragged = QPersistentModelIndex(m_list->index(to - 1));
    scrollNear(position, to);
}

// Within one row's height of the list's top edge the row before the dragged
// one is scrolled into view, within one row's height of the bottom edge the
// row after it.
void ImageListView::scrollNear(const QPoint &position, int row)
{
    const int rowHeight = qMax(1, visualRect(m_list->index(row - 1)).height());
    if (position.y() < rowHeight) {
        if (row - 1 > 0)
            scrollTo(m_list->index(row - 2));
    } else if (position.y() >= viewport()->height() - rowHeight) {
        if (row + 1 <= m_list->count())
            scrollTo(m_list->index(row));
    }
}

void ImageListView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    m_buttonDown = false;
    viewport()->setCursor(Qt::ArrowCursor);
}

void ImageListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedLocalPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void ImageListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedLocalPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void ImageListView::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedLocalPaths(event->mimeData());
    if (paths.isEmpty() || !m_list) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    appendDropped(paths);
}

void ImageListView::appendDropped(const QStringList &paths)
{
    if (!m_list)
        return;
    WarningReporter fallback;
    ++m_dropDepth;
    const auto dropDone = qScopeGuard([this] { --m_dropDepth; });
    appendDroppedPaths(paths, *m_list, m_reporter ? *m_reporter : fallback,
                       [] { QCoreApplication::processEvents(); });
}

// The view's auto-scroll is off, since it would scroll while a row is
// dragged; every other move of the current row (the keys, Delete, a row
// selected by the program) still brings it into view. The drag gesture
// scrolls near the edges only.
void ImageListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (current.isValid() && !m_buttonDown)
        scrollTo(current);
}

void ImageListView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // Without a skin the style shows the focus only on the current row, so an
    // empty list or one without a current row would not show it at all: a
    // ring in the highlight colour inside the frame does. The skin gives the
    // frame itself its focus colour.
    if (!hasFocus() || !window()->styleSheet().isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

} // namespace tessarine
