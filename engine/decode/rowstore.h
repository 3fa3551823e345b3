#pragma once

// The rows of a picture that has to be decoded whole before its first row
// can be handed out (an interlaced PNG or GIF), each one allocated when the
// decoder first writes it: a file that ends early costs only the rows its
// data reached, and a row handed out for the last time is let go.

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace tessarine {

class RowStore
{
public:
    // Forgets every row; rows are `rowBytes` long and begin as `fill`.
    void reset(int height, std::size_t rowBytes, unsigned char fill)
    {
        m_pages.clear();
        m_pages.resize((std::size_t(height) + kPageRows - 1) / kPageRows);
        m_rowBytes = rowBytes;
        m_fill = fill;
    }

    // Row y, allocated (and filled) on first use.
    unsigned char *row(int y)
    {
        auto &page = m_pages[std::size_t(y) / kPageRows];
        if (!page)
            page = std::make_unique<Row[]>(kPageRows);
        Row &row = page[std::size_t(y) % kPageRows];
        if (!row) {
            row = std::make_unique_for_overwrite<unsigned char[]>(m_rowBytes);
            std::memset(row.get(), m_fill, m_rowBytes);
        }
        return row.get();
    }

    // Row y if it was ever written, else null.
    const unsigned char *find(int y) const
    {
        const auto &page = m_pages[std::size_t(y) / kPageRows];
        return page ? page[std::size_t(y) % kPageRows].get() : nullptr;
    }

    // Lets go of row y (and of its page once that holds no row).
    void release(int y)
    {
        auto &page = m_pages[std::size_t(y) / kPageRows];
        if (!page)
            return;
        page[std::size_t(y) % kPageRows].reset();
        if (y % int(kPageRows) == int(kPageRows) - 1)
            page.reset();
    }

    void clear() { std::vector<std::unique_ptr<Row[]>>().swap(m_pages); }

private:
    using Row = std::unique_ptr<unsigned char[]>;
    // Row pointers come a page at a time, so a tall picture whose data ends
    // early does not pay for a pointer per row.
    static constexpr std::size_t kPageRows = 1024;

    std::vector<std::unique_ptr<Row[]>> m_pages;
    std::size_t m_rowBytes = 0;
    unsigned char m_fill = 0;
};

} // namespace tessarine
