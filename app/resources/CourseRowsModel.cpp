/*
 * Keeps a copy of the whole list plus the positions to show, and swaps both inside one model
 * reset.
 */
#include "resources/CourseRowsModel.h"

namespace lms {

int CourseRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

void CourseRowsModel::show(const QList<Course> &all, QList<qsizetype> rows)
{
    beginResetModel();
    m_all = all;
    m_rows = std::move(rows);
    endResetModel();
}

} // namespace lms
