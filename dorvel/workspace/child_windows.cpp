// Finding and numbering child windows.
#include "child_windows.h"

#include "sql_text.h"

namespace dorvel::workspace {

int FindChildIndex(const QList<TChildEntry> &children, const QString &kind, const QString &caption)
{
    // A caption that trims to nothing matches any child of the kind. Otherwise "main.T1" finds
    // "MAIN.t1", while the kind has to match exactly.
    const bool anyCaption = db::TrimControl(caption).isEmpty();
    for (int i = 0; i < children.size(); ++i) {
        const TChildEntry &child = children.at(i);
        if (child.kind != kind)
            continue;
        if (anyCaption || child.caption.compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ObjectWindowCaption(const QString &alias, const QString &name)
{
    return alias + QLatin1Char('.') + name;
}

QString SQLEditorCaption(int number)
{
    return QStringLiteral("SQL Editor #%1").arg(number);
}

// Example: open numbers {1, 3} with editorCount 3 give 2; {1, 2, 3} give 4; editorCount 0 gives 1.
int NextSQLEditorNumber(const QList<int> &openNumbers, int editorCount)
{
    for (int k = 1; k <= editorCount; ++k) {
        if (!openNumbers.contains(k))
            return k;
    }
    return editorCount + 1;
}

} // namespace dorvel::workspace
