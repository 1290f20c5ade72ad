/*
 * Picks the status line's text by the priority of its kinds, and turns a file error into the
 * Japanese reason that line shows.
 */
#include "core/texts/StatusMessages.h"

namespace mogura {

// Scans the kinds in enum order, so a FailedWrite text hides every other. When all are empty the
// result is an empty string.
QString StatusMessages::shown() const
{
    for (const QString& text : m_texts) {
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString failureReason(const filecare::FileError& failure)
{
    using filecare::FileError;
    switch (failure.kind) {
    case FileError::None: return QString();
    case FileError::NoSpace: return QStringLiteral("ディスクに空きがありません。");
    case FileError::NoPermission: return QStringLiteral("書き込む権限がありません。");
    case FileError::ReadOnly: return QStringLiteral("読み取り専用の場所です。");
    case FileError::FolderMissing: return QStringLiteral("フォルダーがありません。");
    case FileError::Locked: return QStringLiteral("ほかのゲームが書き込み中です。");
    case FileError::NotAFile: return QStringLiteral("ファイルの場所に、ファイルでないものがあります。");
    case FileError::Other: break;
    }
    // Reached for Other and for any kind not named above. Error number 5 gives the numbered
    // sentence with 5, and number 0 gives the unexpected-error sentence.
    return failure.number != 0 ? QStringLiteral("エラー番号 %1。").arg(failure.number)
                               : QStringLiteral("予期しないエラーです。");
}

} // namespace mogura
