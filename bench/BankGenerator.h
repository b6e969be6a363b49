#pragma once
#include <QString>

// Fills a local database with generated papers and questions, for the benchmarks.
struct BankShape {
    int papers = 500;
    int questions = 100000;
    int pictureEvery = 50;  // every n-th question gets a small picture; 0 = none
};

// Makes a new database file (schema and seed, no sample paper) and fills it. The built-in user's
// default paper becomes the first generated paper.
bool GenerateBank(const QString &mdbFile, const BankShape &shape, QString *error = nullptr);
