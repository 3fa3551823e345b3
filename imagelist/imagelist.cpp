/*
 * A Qt list model that holds image rows in a string list. Public positions are 1-based and are
 * turned into 0-based model rows. Each change goes through the matching begin/end pair or signal,
 * so attached views stay in step.
 */
#include "imagelist/imagelist.h"

namespace tessarine {

ImageList::ImageList(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ImageList::append(const QString &text)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(text);
    endInsertRows();
}

QString ImageList::text(int position) const
{
    // With count 3, text(1) is m_rows[0], while text(0) and text(4) are empty.
    return position >= 1 && position <= count() ? m_rows.at(position - 1) : QString();
}

void ImageList::setText(int position, const QString &text)
{
    if (position < 1 || position > count())
        return;
    m_rows[position - 1] = text;
    const QModelIndex changed = index(position - 1);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

bool ImageList::contains(const QString &text) const
{
    return m_rows.contains(text, Qt::CaseSensitive);
}

void ImageList::removeAt(int position)
{
    if (position < 1 || position > count())
        return;
    // The model row is position minus one; the begin call must come before the removal so views
    // still see the row.
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_rows.removeAt(position - 1);
    endRemoveRows();
}

void ImageList::clear()
{
    if (m_rows.isEmpty())
        return;
    // A reset rather than a row removal; returning early when the list is already empty sends no
    // reset signals.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ImageList::setColumnHeader(const QString &header)
{
    m_header = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int ImageList::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so any valid parent gets zero rows.
    return parent.isValid() ? 0 : count();
}

QVariant ImageList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row());
    return {};
}

QVariant ImageList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}

} // namespace tessarine
