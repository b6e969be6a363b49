#pragma once
#include "core/BoundQuery.h"

#include <QString>

// The study selection over 总题库 and its orders, shared by the launcher's study buttons and the mock exam.
namespace StudyQuery {

// The columns the study window reads, in this order.
QString StudyColumns();

// The current user's selection as " Where ( ... ) " with its values, or an empty query for all questions:
// the default paper when one is set, else the position, stage and category codes that are set, each matching
// the codes that begin with it (a code holding % or _ matches only itself).
BoundQuery BuildUserWhere();

// " Order by ... " for a mode given by name or digit ("顺序" or "1", ...), or empty text.
QString BuildStudyOrder(const QString &mode);

// The whole study statement: the study columns with the user's selection and the order of the mode.
BoundQuery BuildStudyQuery(const QString &mode);

// The statement that lists the 发表号 of a study statement's rows in its order, without reading the rest
// of each row.
BoundQuery KeyQueryOf(const BoundQuery &studyQuery);

// Writes a fresh random key (随机数) to every selected question, in one transaction, after reseeding the
// generator from the clock. Result: the number of rows renumbered, 0 when none is selected, -1 on an error
// (then no row has changed).
int ShuffleQuestions(const BoundQuery &condition);

} // namespace StudyQuery
