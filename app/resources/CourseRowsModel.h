#pragma once

#include "AppExport.h"
#include "records/Course.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The rows of a course-list page: the courses of a list that pass its filter and search, in
// list order. Pages add their own roles.
class LMS_APP_EXPORT CourseRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;

    // `rows` are positions in `all`.
    void show(const QList<Course> &all, QList<qsizetype> rows);
    [[nodiscard]] const Course &courseAt(int row) const { return m_all.at(m_rows.at(row)); }

protected:
    [[nodiscard]] bool holds(const QModelIndex &index) const
    {
        return index.isValid() && index.row() >= 0 && index.row() < m_rows.size();
    }

private:
    QList<Course> m_all;
    QList<qsizetype> m_rows;
};

} // namespace lms
