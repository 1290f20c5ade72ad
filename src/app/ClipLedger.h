#pragma once

// What the build-time tool knows of a speech folder it filled before: how its identity file says the
// clips were coded (no clip records its bit rate), and the loudness figures of every coded clip, kept
// in the folder's file "loudness" (not installed). A clip is kept only when it was coded as the tool
// codes now and its figures are known, so that the loudness check covers every clip of the folder,
// not only those coded in the last run.

#include "app/ClipEncoder.h"
#include "speech/ClipFile.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

namespace mogura {

class ClipLedger {
public:
    // Reads what the folder says of its clips; an empty ledger for a new folder.
    explicit ClipLedger(const QDir& dir);

    // Whether the clip file (a name in the folder) can be kept by a run that codes as codingLine
    // says and wants it coded as `coding`: whole, so coded, and for Opus with its figures known.
    bool keeps(const QString& file, clipfile::Coding coding, const QString& codingLine) const;
    // The figures of a clip coded now (a clip kept as samples has none: it is exact).
    void record(const QString& file, const LoudnessComparison& comparison);
    // The figures of these clips together (those without figures count as exact).
    LoudnessComparison total(const QStringList& files) const;
    // Writes the figures of these clips, whole or not at all; false when it could not.
    bool save(const QStringList& files) const;

    static QString fileName() { return QStringLiteral("loudness"); }

private:
    QDir m_dir;
    QString m_codingLine;  // the identity file's line on the coding, empty without one
    QHash<QString, LoudnessComparison> m_figures;
};

} // namespace mogura
