#pragma once
#include <QSqlRecord>
#include <QString>
#include <QVector>
#include <functional>

// Writes a downloaded paper with its questions into the local database as one unit: the paper row and every
// question land together or, on any failure, nothing of them does.
namespace PaperDownload {

struct Counts {
    bool paperExisted = false;
    int newQuestions = 0;
    int changedQuestions = 0;
    int pictureQuestions = 0;
    int pictures = 0;
    int keptQuestions = 0; // local questions of another author with a downloaded question's number, left as they were
};

// `paper` is the row of the server's download function (the 25 paper columns), `questions` the rows of its
// question function (42 columns). `afterQuestion` is called after each question row with its position (1-based)
// and the counts so far. A local question of another author with the number of a downloaded one is kept as it is
// and the downloaded one left out (keptQuestions). A picture type outside the fixed list fails the download. False with `error` set on
// failure; the counts then hold what was reached.
bool WriteLocal(const QSqlRecord &paper, const QVector<QSqlRecord> &questions, Counts &counts,
                const std::function<void(int, const Counts &)> &afterQuestion, QString *error);

// What the download window says after a download that kept such local questions.
QString KeptQuestionsMessage(int kept);

} // namespace PaperDownload
