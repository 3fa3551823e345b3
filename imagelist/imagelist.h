#pragma once

// The ordered list of images that the next split run processes. One row is
// one string, the full path of an image, stored exactly as the adding command
// produced it. Rows are numbered from 1, appended last, and may repeat.
// The model knows no windows: the window shows it in a one-column view and
// keeps the selection and the busy guard itself.

#include <QAbstractListModel>
#include <QStringList>

namespace tessarine {

class ImageList : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ImageList(QObject *parent = nullptr);

    void append(const QString &text);
    int count() const { return int(m_rows.size()); }
    // Text of row `position`, 1-based; an empty string outside the list.
    QString text(int position) const;
    void setText(int position, const QString &text);
    // True when some row equals text exactly (case-sensitive).
    bool contains(const QString &text) const;
    void removeAt(int position);
    void clear();
    const QStringList &rows() const { return m_rows; }

    // The header of the list's one column; empty until start-up names it.
    void setColumnHeader(const QString &header);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList m_rows;
    QString m_header;
};

} // namespace tessarine
